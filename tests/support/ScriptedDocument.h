#pragma once
// One collection as the programs hold it, with a scripted user: the application state, the store
// that refers to it, the file operations bound to both, and the user they report to.

#include "CreditCollection.h"
#include "ScriptedPrompts.h"

using ScriptedDocument = CPromptedCollection<ScriptedPrompts>;
