#pragma once

#include "gridview/gridview.h"

// The host window's two image lists that the conversation views name: "imgDeliveryModes" (the
// delivery, direction and alert pictures, 1 to 14) and "imgSystem" (3, the envelope), each
// indexed by its picture number.
GridImageLists auditImageLists();
