// Names for parameterised test cases: googletest accepts letters, digits and
// underscores only, so every other character of a file or case name becomes
// an underscore ("heptane-skeletal.yaml" -> "heptane_skeletal_yaml").
#pragma once

#include <cctype>
#include <string>

inline std::string caseName(std::string text)
{
    for (char& ch : text) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return text;
}
