// A whole file as bytes, for tests that compare files or read documents; empty when the file
// cannot be read.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace kolmtest {

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace kolmtest
