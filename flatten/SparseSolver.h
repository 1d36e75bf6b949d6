#pragma once

// Sparse symmetric positive-definite systems: order and factor once, solve
// for as many right-hand sides as needed.
//
// The unknowns may be split into a leading block and the rest. The leading
// unknowns are ordered among themselves for little fill and eliminated
// first, so the factor of the whole matrix holds the factor of its leading
// principal block: one factorization then solves both the whole system and
// the system restricted to the leading unknowns (the others held at zero).
// The flattening uses this for the cotan Laplacian of a mesh, whose leading
// block is the Laplacian of the mesh once it has been cut open.

#include <Eigen/Sparse>
#include <memory>

namespace flatten {

class SparseSolver {
public:
    using Matrix = Eigen::SparseMatrix<double, Eigen::ColMajor, int>;
    using Vector = Eigen::VectorXd;

    virtual ~SparseSolver() = default;

    // Orders and factors the symmetric matrix `a` (both triangles stored, or
    // at least the lower one). Its first `leading` unknowns form the leading
    // block. False when the matrix is not positive definite.
    virtual bool factor(const Matrix& a, Eigen::Index leading) = 0;

    // Solves the whole system in place.
    virtual void solve(Vector& x) const = 0;
    // Solves the leading block's system in place; `x` has `leading` entries.
    virtual void solveLeading(Vector& x) const = 0;

    // Non-zero entries of the factor, for memory estimates.
    virtual std::size_t factorNonZeros() const = 0;
};

// The default: Eigen's simplicial Cholesky factorization with the leading
// block in approximate minimum degree order.
std::unique_ptr<SparseSolver> makeSparseSolver();

}  // namespace flatten
