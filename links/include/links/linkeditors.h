#pragma once
// The modal editors of one image, survey-data or document link. A page creates one with itself as
// owner and its grid's server (standing on the grid's current row), calls SHOW, and after a save
// finds the server standing on the record written.
#include "links/docsrecordwin.h"
#include "links/newimagerecordwin.h"
#include "links/toporecordwin.h"
