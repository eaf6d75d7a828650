/*
 * Picks the enhanced variant of the metafile base, which does all the page work.
 */
#include "engines/twEMFEngine.hpp"

namespace qp {

TtwEMFEngine::TtwEMFEngine() : TtwMetafileEngine(true) {
  FileExtension = "emf";
  FileDescription = "Enhanced Metafiles";
}

}  // namespace qp
