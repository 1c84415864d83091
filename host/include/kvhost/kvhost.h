// kvhost: everything a host of VST 3 plug-ins needs in one include.
#pragma once

#include "kvhost/componenthandler.h"
#include "kvhost/hostcontext.h"
#include "kvhost/module.h"
#include "kvhost/parameterchanges.h"
#include "kvhost/plugin.h"
#include "kvhost/processbuffers.h"
#include "kvhost/streams.h"
