#pragma once
// The exceptions of the profile manager, with their fixed messages. A
// missing profile, one that may not be deleted and a name already taken are
// unavailable (the store refuses); a malformed name is damaged input.
#include <stdexcept>
#include <string>

#include "platform/error.hpp"

namespace qp::profiles {

class ETalvineException : public Error {
 public:
  explicit ETalvineException(const std::string& what, ErrorKind kind = ErrorKind::unavailable)
      : Error(kind, what) {}
};

class EProfileNotFound : public ETalvineException {
 public:
  EProfileNotFound();
};

class EProfileCantDelete : public ETalvineException {
 public:
  EProfileCantDelete();
};

class EInvalidProfileName : public ETalvineException {
 public:
  EInvalidProfileName();
};

class EProfileAlreadyExists : public ETalvineException {
 public:
  EProfileAlreadyExists();
};

// A key the catalogue does not know, or a value its key cannot take (the
// message names both): damaged input.
class EInvalidSetting : public ETalvineException {
 public:
  explicit EInvalidSetting(const std::string& what)
      : ETalvineException(what, ErrorKind::damaged) {}
};

}  // namespace qp::profiles
