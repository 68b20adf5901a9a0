#include "controls/DesignLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QtEndian>
#include <cmath>

namespace {

quint16 Unsigned16(const QByteArray& table, int offset) {
  return table.size() >= offset + 2 ? qFromBigEndian<quint16>(table.constData() + offset) : 0;
}

// The font's ascent and descent in pixels, each rounded, as Windows gives
// them: from the OS/2 table's Windows values, else from the horizontal header.
std::pair<int, int> WindowsAscentDescent(const QFont& font) {
  const QRawFont raw = QRawFont::fromFont(font);
  if (raw.isValid() && raw.unitsPerEm() > 0) {
    const double scale = raw.pixelSize() / raw.unitsPerEm();
    const QByteArray os2 = raw.fontTable("OS/2");
    double ascent = Unsigned16(os2, 74);
    double descent = Unsigned16(os2, 76);
    if (ascent <= 0) {
      const QByteArray hhea = raw.fontTable("hhea");
      ascent = static_cast<qint16>(Unsigned16(hhea, 4));
      descent = -static_cast<qint16>(Unsigned16(hhea, 6));
    }
    if (ascent > 0 && descent >= 0)
      return {static_cast<int>(std::lround(ascent * scale)), static_cast<int>(std::lround(descent * scale))};
  }
  const QFontMetrics metrics(font);
  return {metrics.ascent(), metrics.descent()};
}

}  // namespace

DesignLabel::DesignLabel(QWidget* parent) : QLabel(parent) {}

int DesignLabel::LineHeight(const QFont& font) {
  const auto [ascent, descent] = WindowsAscentDescent(font);
  return ascent + descent;
}

void DesignLabel::paintEvent(QPaintEvent* event) {
  // Only the plain, wrapped, top-aligned text is laid out here.
  if (textFormat() != Qt::PlainText || !wordWrap() || !(alignment() & Qt::AlignTop) || text().isEmpty()) {
    QLabel::paintEvent(event);
    return;
  }
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  painter.setClipRect(area);
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
  const auto [ascent, descent] = WindowsAscentDescent(font());
  QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
  option.setWrapMode(QTextOption::WordWrap);

  QString text = this->text();
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  int top = area.top();
  for (const QString& paragraph : text.split(u'\n')) {
    QTextLayout layout(paragraph, font(), this);
    layout.setTextOption(option);
    layout.beginLayout();
    int lineTop = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(area.width());
      // The baseline stands the rounded ascent below the line's top.
      line.setPosition(QPointF(0, lineTop + ascent - line.ascent()));
      lineTop += ascent + descent;
    }
    layout.endLayout();
    layout.draw(&painter, QPointF(area.left(), top));
    top += lineTop;
    if (top >= area.bottom()) break;
  }
}
