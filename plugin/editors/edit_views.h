#pragma once
// The three views of the review editors (window classes KVEXALOGXEDITWAVE, KVEXALOGXEDITPULSE,
// KVEXALOGXEDITSCORE); their messages and notifications are in the codes table.
#include <windows.h>
#include "engine/tables/codes.h"
