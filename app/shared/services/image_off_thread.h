// Runs a piece of image work (decoding untrusted bytes, scaling) on the thread pool and resumes
// the caller on its own thread with the result, so the UI thread never decodes.
#pragma once

#include "platform/async/task.h"

#include <QImage>

#include <functional>

namespace korvanta {

Task<QImage> imageOffThread(std::function<QImage()> work);

}  // namespace korvanta
