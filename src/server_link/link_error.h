#pragma once
// The exception the server link raises; its message is the text the operator sees.

#include <stdexcept>

namespace tavorel::server_link {

class LinkError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tavorel::server_link
