// A program with the whole control linked in that returns from main at once; with "gl"
// it first makes and drops an off-screen context, which loads the renderer's library as
// a control start does.
#include <GL/osmesa.h>

#include <cstring>

#include "control/Duzazododiza.h"

int main(int argc, char** argv) {
    // Not asked for by the benchmark: keeps the control's code in the program.
    if (argc > 1 && std::strcmp(argv[1], "make-factory") == 0)
        return CDuzazododiza::MakeFactory([] { return new CDuzazododiza; }) ? 0 : 1;
    if (argc < 2 || std::strcmp(argv[1], "gl") != 0) return 0;
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
    if (context == nullptr) return 1;
    OSMesaDestroyContext(context);
    return 0;
}
