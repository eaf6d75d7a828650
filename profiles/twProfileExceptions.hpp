#pragma once
// The exceptions of the profile manager, with their fixed messages.
#include <stdexcept>
#include <string>

namespace qp::profiles {

class ETalvineException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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

}  // namespace qp::profiles
