// Content for the display box as the windows build it: the message list,
// the message history and one message's contents, cell by cell in the
// windows' own order and attributes, with pictures of the sizes the program
// folder holds. The render test and vkt-display-bench both draw these.
#pragma once
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include "controls/ORVDisplayBox.h"
#include "controls/Units.h"

namespace DisplayScenes {

constexpr quint32 TitleBlue = Units::Rgb(0, 0, 215);
constexpr quint32 Black = 0;
const QString FourBlanks = QStringLiteral("    ");

// Pictures in the sizes of the program folder's bitmaps, with detail that
// shows any change of their place or scale.
inline QPixmap Separator() {
  QPixmap p(580, 10);
  p.fill(Qt::white);
  QPainter painter(&p);
  QLinearGradient g(0, 0, 580, 0);
  g.setColorAt(0, QColor(255, 255, 255));
  g.setColorAt(0.2, QColor(253, 188, 53));
  g.setColorAt(0.8, QColor(250, 146, 5));
  g.setColorAt(1, QColor(255, 255, 255));
  painter.fillRect(QRectF(0, 3, 580, 4), g);
  return p;
}
inline QPixmap Bang() {
  QPixmap p(16, 16);
  p.fill(Qt::white);
  QPainter painter(&p);
  painter.setBrush(QColor(254, 183, 0));
  painter.setPen(QColor(122, 12, 18));
  painter.drawPolygon(QPolygon({QPoint(8, 1), QPoint(15, 14), QPoint(1, 14)}));
  painter.fillRect(7, 5, 2, 5, QColor(122, 12, 18));
  return p;
}
inline void AddPictures(ORVDisplayBox& box) {
  box.AddImage(QStringLiteral("Seperator"), Separator());
  box.AddImage(QStringLiteral("Bang"), Bang());
}

// Words of varied lengths, the same for the same seed.
inline QString Words(int count, unsigned seed = 1) {
  static const QStringList vocabulary = {
      "the",   "update", "of",      "your",     "product", "brings",  "faster",   "printing", "and",   "a",
      "new",   "report", "window",  "Ostrevia", "fixes",   "several", "problems", "with",     "long",  "file",
      "names", "on",     "shared",  "drives;",  "please",  "close",   "before",   "it",       "runs.", "Customers",
      "who",   "use",    "version", "8.0",      "should",  "install", "this",     "today,",   "as",    "described"};
  QStringList out;
  unsigned state = seed;
  for (int i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    out << vocabulary[static_cast<int>((state >> 16) % static_cast<unsigned>(vocabulary.size()))];
  }
  return out.join(u' ');
}

struct ListMessage {
  QString title, subtitle;
  bool link = true;
};

inline QVector<ListMessage> SampleMessages(int count) {
  QVector<ListMessage> out;
  for (int i = 0; i < count; ++i) {
    ListMessage m;
    m.title = QStringLiteral("Message %1: ").arg(i + 1) + Words(2 + i % 9, static_cast<unsigned>(i) + 7);
    if (i % 4 != 3) m.subtitle = Words(4 + (i * 5) % 23, static_cast<unsigned>(i) + 101);
    m.link = i % 5 != 4;
    out.push_back(m);
  }
  return out;
}

// The current messages: title, "more info..." link, subtitle, separator.
inline void MessageList(ORVDisplayBox& box, const QVector<ListMessage>& messages) {
  box.DeleteAll();
  const int count = static_cast<int>(messages.size());
  for (int i = 1; i <= count; ++i) {
    const ListMessage& msg = messages[i - 1];
    box.ResetDefaults();
    box.DefaultFontBold(true);
    box.DefaultFontSize(12);
    box.AppendNewline();
    box.Append(FourBlanks);
    box.DefaultFontSize(12);
    box.Append(msg.title);
    if (msg.link) {
      box.DefaultFontColour(TitleBlue);
      box.DefaultFontSize(10);
      box.Append(QStringLiteral("  "));
      box.DefaultFontUnderline(true);
      box.Append(QStringLiteral("more info..."), QStringLiteral("SHOW MESSAGE DETAILS"));
      box.DefaultFontUnderline(false);
      box.DefaultFontColour(Black);
    }
    if (!msg.subtitle.isEmpty()) {
      box.DefaultFontSize(10);
      box.DefaultFontBold(false);
      box.AppendNewline();
      box.Append(FourBlanks);
      box.Append(FourBlanks);
      box.Append(msg.subtitle);
    }
    if (i < count) {
      box.AppendNewline();
      box.Append(QStringLiteral("Seperator"), QString(), true);
    }
  }
}

// The message history: date, title, small "Details" link, separator.
inline void MessageHistory(ORVDisplayBox& box, const QVector<ListMessage>& messages) {
  box.DeleteAll();
  box.AppendNewline();
  box.ResetDefaults();
  int day = 1;
  for (const ListMessage& msg : messages) {
    box.ResetDefaults();
    box.DefaultFontBold(false);
    box.AppendNewline();
    box.Append(FourBlanks);
    box.Append(QStringLiteral("2026-%1-%2").arg(1 + day % 12, 2, 10, QChar('0')).arg(1 + day % 28, 2, 10, QChar('0')) +
               FourBlanks);
    ++day;
    if (msg.link) {
      box.DefaultFontSize(10);
      box.Append(msg.title);
      box.DefaultFontColour(TitleBlue);
      box.DefaultFontSize(8);
      box.Append(QStringLiteral("  "));
      box.DefaultFontUnderline(true);
      box.Append(QStringLiteral("Details"), QStringLiteral("SHOW MESSAGE DETAILS"));
      box.DefaultFontUnderline(false);
      box.DefaultFontColour(Black);
    } else {
      box.Append(msg.title);
    }
    box.AppendNewline();
    box.Append(QStringLiteral("Seperator"), QString(), true);
  }
}

// One message's contents: title and subtitle, the contents in one cell, and
// its web link.
inline void MessageContents(ORVDisplayBox& box, const QString& title, const QString& subtitle, const QString& contents,
                            const QString& link) {
  box.DeleteAll();
  box.DefaultFontSize(14);
  box.DefaultFontBold(true);
  box.DefaultBackTransparent(true);
  box.DefaultFontColour(Black);
  if (!title.isEmpty() && !subtitle.isEmpty()) {
    box.AppendNewline();
    box.Append(title);
    box.AppendNewline();
    box.DefaultFontSize(12);
    box.Append(subtitle);
  }
  box.DefaultFontSize(12);
  box.DefaultFontBold(false);
  box.AppendNewline();
  box.AppendNewline();
  box.Append(contents);
  if (!link.isEmpty()) {
    box.AppendNewline();
    box.AppendNewline();
    box.DefaultFontSize(10);
    box.DefaultFontBold(true);
    box.Append(QStringLiteral("More information: "));
    box.DefaultFontBold(false);
    box.DefaultFontColour(TitleBlue);
    box.Append(link, link);
    box.DefaultFontColour(Black);
  }
}

}  // namespace DisplayScenes
