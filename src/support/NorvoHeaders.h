#pragma once

// The support library in one include.
#include "support/blob.h"
#include "support/deployment.h"
#include "support/encoding.h"
#include "support/files.h"
#include "support/formatting.h"
#include "support/keyedlist.h"
#include "support/norvo32.h"
#include "support/norvoerror.h"
#include "support/nowplaying.h"
#include "support/serveraddress.h"
#include "support/textfields.h"
