// Everything the framework uses of the window manager, in one include.
#pragma once

#include "platform/clipboard.h"
#include "platform/colour_dialog.h"
#include "platform/controls/controls.h"
#include "platform/dialog.h"
#include "platform/focus.h"
#include "platform/font_dialog.h"
#include "platform/keys.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "platform/painting.h"
#include "platform/popup_menu.h"
#include "platform/system.h"
#include "platform/window.h"
