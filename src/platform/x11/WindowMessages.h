// Posting a window message (number, word, long) to another program's window.
// A handle is a 32-bit X window id; the message travels as an X11 client
// message of the type MessageAtomName whose three 32-bit data words are the
// message number, the word and the long. The receiver (a product window)
// recognises it by that type. Without an X display nothing can be reached,
// and posting does nothing.
#pragma once
#include <QList>
#include <QtGlobal>

namespace WindowMessages {

inline constexpr const char* MessageAtomName = "VASKOR_WINDOW_MESSAGE";

struct PostedMessage {
  quint32 Handle = 0;
  quint32 Message = 0;
  quint32 WParam = 0;
  quint32 LParam = 0;
  bool operator==(const PostedMessage&) const = default;
};

// Queues the message for the window and returns at once; true when the
// message was handed to the display (the window existed).
bool PostMessage(quint32 handle, quint32 msg, quint32 wParam, quint32 lParam);

// The fake for tests: while recording, messages are kept here instead of
// being sent, and every post counts as delivered.
void StartRecordingForTesting();
void StopRecordingForTesting();
QList<PostedMessage> RecordedForTesting();

}  // namespace WindowMessages
