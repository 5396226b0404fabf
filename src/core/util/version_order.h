#pragma once
#include <string>
#include <string_view>

// Versions put in an order that plain text comparison keeps.
namespace tessar {

// Four dot-separated parts, leading digits of each zero-padded to 5: 20 digits.
std::string NormalizzaVersione(std::string_view version);

}  // namespace tessar
