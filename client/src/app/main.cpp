// Process entry: hands the command line to the main loop.
#include <string>
#include <vector>

#include "app/main_loop.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    return quill::run_program(std::move(args));
}
