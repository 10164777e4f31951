// A report of one record (a post, a station) through its backend procedure: the reporter, the
// record, the reason and the optional details, the parameters every report procedure takes.
#pragma once

#include "core/backend_session.h"
#include "platform/async/task.h"

#include <QString>

#include <optional>

namespace korvanta {

// Calls `procedure` with p_reporter_id (the signed-in user, which `session` requires),
// `recordParameter` = `recordId`, p_reason and p_details. An "error" the reply names is thrown
// as an Exception with its text.
Task<void> sendRecordReport(BackendSession session, QString procedure, QString recordParameter, QString recordId,
                            QString reason, std::optional<QString> details);

}  // namespace korvanta
