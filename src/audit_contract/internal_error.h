#pragma once
// A broken invariant of the contract's own embedded data (a registry that does
// not parse, a registry without its entries list). It never happens with the
// shipped registries; callers let it end the call.

#include <stdexcept>

namespace qv::audit_contract {

class InternalError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace qv::audit_contract
