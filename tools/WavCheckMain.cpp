// pf_wavcheck: see WavCheck.h.
#include <iostream>
#include <string>
#include <vector>

#include "WavCheck.h"

int main(int argc, char** argv)
{
    // Starts at argv + 1 because Run takes the first element as a real argument.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return pf::wavcheck::Run(arguments, std::cout, std::cerr);
}
