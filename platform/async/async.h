// Everything of the coroutine library in one include.
#pragma once

#include "platform/async/network_reply.h"
#include "platform/async/signal_awaiter.h"
#include "platform/async/sleep.h"
#include "platform/async/task.h"
#include "platform/async/task_scope.h"
#include "platform/async/websocket_message.h"
#include "platform/async/when_all.h"
