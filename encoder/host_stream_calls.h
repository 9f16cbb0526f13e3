// The host's stream objects wrapped as the encoding pass's calls: each call
// goes to the object's operation in its fixed virtual slot.
#pragma once

#include "encoder/pass_streams.h"
#include "host/host_streams.h"

PassSource PassSourceOf(Class_VAudioSource* source);
PassOutput PassOutputOf(Class_VOutputStream* output);
