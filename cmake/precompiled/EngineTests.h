// Headers that every engine test includes, parsed once per build.
#pragma once

#include "Engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
