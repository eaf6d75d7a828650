/*
 * Gives each profile error its fixed message through the ETalvineException base; only the
 * invalid-name error also passes an explicit kind.
 */
#include "profiles/twProfileExceptions.hpp"

namespace qp::profiles {

EProfileNotFound::EProfileNotFound()
    : ETalvineException("A profile with the specified name does not exist.") {}

EProfileCantDelete::EProfileCantDelete()
    : ETalvineException("The Default Standard Setting can not be deleted or Modified.") {}

// A bare carriage return, not a line feed, separates the sentence from the list of characters.
EInvalidProfileName::EInvalidProfileName()
    : ETalvineException(
          "A profilename cannot contain any of the following characters:\r"
          "\\ / :  * ? \" < > |",
          ErrorKind::damaged) {}

EProfileAlreadyExists::EProfileAlreadyExists()
    : ETalvineException("The profile by specified name already exists.") {}

}  // namespace qp::profiles
