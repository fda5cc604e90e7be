// Reads JSON Lines from standard input and fails, naming the line, unless
// every non-empty line is one valid JSON value.  Used by the tests of
// talvread's output.
#include <cstdio>
#include <iostream>
#include <string>

#include "json_validator.h"

int main() {
    std::string line;
    long number = 0, objects = 0;
    while (std::getline(std::cin, line)) {
        ++number;
        std::string reason;
        if (!talvread::testing::valid_json(line, reason)) {
            std::fprintf(stderr, "line %ld: %s\n", number, reason.c_str());
            return 1;
        }
        ++objects;
    }
    std::printf("%ld\n", objects);
    return 0;
}
