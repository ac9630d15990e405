// Process entry: hands the command line to the main loop.
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/main_loop.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    quill::blank_connect_token_argument(argc, argv);
    return quill::run_program(std::move(args));
}
