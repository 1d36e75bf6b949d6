#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>

#include <dlfcn.h>

#include "app/Startup.h"

// Mesa unloads its driver when the last GL context goes, and the leak
// checker then cannot name the driver's allocations it keeps until exit, so
// they could not be told apart from the program's. Keeping the driver
// loaded lets the suppression file name it.
void keepGLDriverLoaded() {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/dri/swrast_dri.so"}) {
        if (dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) != nullptr) {
            return;
        }
    }
}

// The window tests need a real application object with the same GL surface
// format as the program. Listing the tests needs no display.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0) {
            return RUN_ALL_TESTS();
        }
    }
    keepGLDriverLoaded();
    setDefaultSurfaceFormat();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
