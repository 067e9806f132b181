// A program with the whole control linked in, for timing process start. Without
// arguments it returns from main at once; with "post-create" it makes the control in a
// headless host window, pumps its messages until post-create has run (the frame-rate
// timer is armed), and ends the control and its window before it exits.
#include <cstring>

#include "support/ControlLife.h"

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "post-create") != 0) return 0;
    bool done = false;
    {
        ControlLife<> life;
        done = life.Start("UnTitled") && life.PumpThroughPostCreate();
    }
    return done ? 0 : 1;
}
