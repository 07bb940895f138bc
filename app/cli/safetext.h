#pragma once

#include <QString>

// What linkhauler-run prints or keeps of texts from outside (addresses, server answers, the
// job): nothing of them may drive a terminal or carry a password into a log or a record.
namespace safetext {

// C0 and C1 control characters, DEL and the bidirectional embeddings, overrides and isolates
// written as \x1b or \u202e, so that a terminal shows them instead of obeying them.
QString EscapeControls(const QString &text);

// Every "scheme://user:password@host" in the text with "***" in place of the user information;
// the rest of the text stays as it is.
QString HideUserInfo(const QString &text);

// Both: a text fit for a terminal and a log.
QString Printable(const QString &text);

} // namespace safetext
