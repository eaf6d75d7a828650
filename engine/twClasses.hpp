#pragma once
// The engine's support classes in one include.
#include "engine/twExceptions.hpp"
#include "engine/twExtMemStream.hpp"
#include "engine/twFileStream.hpp"
#include "engine/twFilterStreams.hpp"
#include "engine/twObjectList.hpp"
#include "engine/twStream.hpp"
#include "engine/twWideStrings.hpp"
