/*
 * Renders an error as display text, chosen by kind; only the kinds built with a payload append
 * message_, so a limit of 500 gives "document exceeds the page limit of 500 pages".
 */
#include "error/engine_error.h"

namespace qv::error {

std::string EngineError::display() const {
  switch (kind_) {
    case Kind::NoPageTemplate: return "no page template available";
    case Kind::Unplaceable: return "flowable cannot fit on any page: " + message_;
    case Kind::NoDocuments: return "no documents provided to merge";
    case Kind::InconsistentPageSizes: return "documents have inconsistent page sizes";
    case Kind::InvalidConfig: return "invalid configuration: " + message_;
    case Kind::Asset: return "asset error: " + message_;
    case Kind::Io: return "io error: " + message_;
    case Kind::TooManyPages: return "document exceeds the page limit of " + message_ + " pages";
  }
  // Reached only when kind_ holds no named enumerator.
  return {};
}

}  // namespace qv::error
