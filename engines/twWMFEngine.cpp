/*
 * Configures the inherited metafile engine for WMF output by filling in its fields.
 */
#include "engines/twWMFEngine.hpp"

namespace qp {

TtwWMFEngine::TtwWMFEngine() : TtwMetafileEngine(false) {
  FileExtension = "wmf";
  FileDescription = "Windows Metafiles";
}

}  // namespace qp
