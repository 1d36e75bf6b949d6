/*
 * Factors a symmetric positive-definite matrix once, in an elimination order chosen here, and
 * reuses the factor for whole or leading-block solves. A successful factor() must come before
 * either solve. It stores the order and the factor; each solve gathers the right-hand side into
 * that order, substitutes, and scatters the result back, leaving the stored state unchanged.
 */
#include "flatten/SparseSolver.h"

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCholesky>
#include <vector>

namespace flatten {

namespace {

class EigenCholesky final : public SparseSolver {
public:
    bool factor(const Matrix& a, Eigen::Index leading) override {
        n_ = a.rows();
        leading_ = leading;
        // Minimum degree order of the leading block; the other unknowns
        // follow in their own order.
        Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> amd;
        if (leading > 0) {
            const Matrix block = a.topLeftCorner(leading, leading);
            Eigen::AMDOrdering<int> ordering;
            ordering(block, amd);
        }
        // The ordering names, for each place, the unknown eliminated there.
        order_.resize(static_cast<std::size_t>(n_));
        position_.resize(static_cast<std::size_t>(n_));
        for (Eigen::Index k = 0; k < n_; ++k) {
            // With leading 3, n_ 5 and an ordering of 2, 0, 1, order_ becomes 2, 0, 1, 3, 4 and
            // position_ becomes 1, 2, 0, 3, 4.
            order_[k] = k < leading ? amd.indices()[k] : static_cast<int>(k);
        }
        for (Eigen::Index k = 0; k < n_; ++k) position_[order_[k]] = static_cast<int>(k);
        Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> p(n_);
        // twistedBy wants the new place of each old unknown, so it takes position_, the inverse of
        // order_.
        for (Eigen::Index i = 0; i < n_; ++i) p.indices()[i] = position_[i];
        Matrix permuted;
        permuted.resize(n_, n_);
        // Reads and writes the lower triangle only, which is why the upper one may be missing from
        // the input.
        permuted.selfadjointView<Eigen::Lower>() = a.selfadjointView<Eigen::Lower>().twistedBy(p);
        llt_.compute(permuted);
        return llt_.info() == Eigen::Success;
    }

    void solve(Vector& x) const override {
        Vector y(n_);
        for (Eigen::Index k = 0; k < n_; ++k) y[k] = x[order_[k]];
        y = llt_.solve(y);
        for (Eigen::Index k = 0; k < n_; ++k) x[order_[k]] = y[k];
    }

    void solveLeading(Vector& x) const override {
        // Forward and back substitution with the factor's leading columns,
        // whose row indices are sorted (the diagonal first).
        const Matrix& l = llt_.matrixL().nestedExpression();
        const int* outer = l.outerIndexPtr();
        const int* inner = l.innerIndexPtr();
        const double* value = l.valuePtr();
        const int m = static_cast<int>(leading_);
        Vector y(m);
        // The first m entries of order_ are all below m, so x needs only the leading entries.
        for (int k = 0; k < m; ++k) y[k] = x[order_[k]];
        for (int j = 0; j < m; ++j) {
            const double yj = y[j] / value[outer[j]];
            y[j] = yj;
            // Sorted rows let the loop stop at the first row outside the block.
            for (int p = outer[j] + 1; p < outer[j + 1] && inner[p] < m; ++p) y[inner[p]] -= value[p] * yj;
        }
        // The transposed factor is solved from the last unknown up, reading column j as row j of
        // the transpose.
        for (int j = m - 1; j >= 0; --j) {
            double s = y[j];
            for (int p = outer[j] + 1; p < outer[j + 1] && inner[p] < m; ++p) s -= value[p] * y[inner[p]];
            y[j] = s / value[outer[j]];
        }
        for (int k = 0; k < m; ++k) x[order_[k]] = y[k];
    }

    std::size_t factorNonZeros() const override {
        return static_cast<std::size_t>(llt_.matrixL().nestedExpression().nonZeros());
    }

private:
    // Natural ordering keeps the library from permuting again, which would mix the leading columns
    // that solveLeading relies on.
    Eigen::SimplicialLLT<Matrix, Eigen::Lower, Eigen::NaturalOrdering<int>> llt_;
    Eigen::Index n_ = 0;
    Eigen::Index leading_ = 0;
    std::vector<int> order_;     // unknown eliminated k-th
    std::vector<int> position_;  // where each unknown is eliminated
};

}  // namespace

std::unique_ptr<SparseSolver> makeSparseSolver() { return std::make_unique<EigenCholesky>(); }

}  // namespace flatten
