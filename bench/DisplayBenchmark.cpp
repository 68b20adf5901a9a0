// vkt-display-bench: how fast the display box lays out, pages and paints
// what the windows put into it, next to a QTextBrowser showing the same
// content in the same run, and how long and how much memory the heaviest
// contents take (many lines, a long title, words in bulk), which must not
// hold the window up.
//
//   vkt-display-bench [--rounds N] [--limit SECONDS]
//
// Each case runs in a child process of its own (this program with --case
// NAME), so that its peak memory is its own and a case that does not end
// within the limit is reported as such instead of stopping the run.
// Without a display it draws on Qt's offscreen platform.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBrowser>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "controls/ORVDisplayBox.h"
#include "support/DisplayScenes.h"

namespace {

constexpr int BoxWidth = 600;
constexpr int BoxHeight = 206;

qint64 StatusKilobytes(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field))
      return line.mid(static_cast<int>(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

double Ms(qint64 ns) { return static_cast<double>(ns) / 1e6; }

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A figure for the parent: "FIGURE name value".
void Figure(const char* name, double value) { std::printf("FIGURE %s %.3f\n", name, value); }

std::unique_ptr<ORVDisplayBox> NewBox() {
  auto box = std::make_unique<ORVDisplayBox>();
  box->resize(BoxWidth, BoxHeight);
  DisplayScenes::AddPictures(*box);
  box->show();
  QApplication::processEvents();
  return box;
}

// From the content built to the first paint done, the median of several
// builds of the same content (each a change of the content).
double FirstDraw(ORVDisplayBox& box, const std::function<void()>& build, int repeats) {
  std::vector<double> times;
  for (int i = 0; i < repeats; ++i) {
    build();
    QElapsedTimer t;
    t.start();
    box.Refresh();
    box.repaint();
    times.push_back(Ms(t.nsecsElapsed()));
  }
  return Median(times);
}

// One page-down key stroke and the repaint it asks for, as often as the
// content allows within rounds; the median.
double PageDowns(ORVDisplayBox& box, int rounds, double* worst) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    if (box.ScrollPos() >= box.MaxScroll()) {
      short home = 36, shift = 0;
      box.UserControl_KeyDown(home, shift);
      box.repaint();
    }
    QElapsedTimer t;
    t.start();
    short key = 34, shift = 0;
    box.UserControl_KeyDown(key, shift);
    box.UserControl_KeyUp(key, shift);
    box.repaint();
    times.push_back(Ms(t.nsecsElapsed()));
  }
  if (worst) *worst = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
  return Median(times);
}

QString Escaped(const QString& s) { return s.toHtmlEscaped(); }

// The message list as a rich-text document: the same texts, fonts and link,
// and the separator picture between the messages.
QString ListHtml(const QVector<DisplayScenes::ListMessage>& messages) {
  QString html = QStringLiteral("<html><body style=\"font-family:Arial\">");
  for (int i = 0; i < messages.size(); ++i) {
    const auto& m = messages[i];
    html += QStringLiteral("<p style=\"margin:0\"><b style=\"font-size:16px\">&nbsp;&nbsp;&nbsp;&nbsp;") +
            Escaped(m.title) + QStringLiteral("</b>");
    if (m.link)
      html += QStringLiteral("&nbsp;&nbsp;<a href=\"details\" style=\"font-size:13px;color:#0000d7\">more info...</a>");
    html += QStringLiteral("</p>");
    if (!m.subtitle.isEmpty())
      html += QStringLiteral("<p style=\"margin:0;font-size:13px\">&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;") +
              Escaped(m.subtitle) + QStringLiteral("</p>");
    if (i + 1 < messages.size()) html += QStringLiteral("<p style=\"margin:0\"><img src=\"sep\"></p>");
  }
  return html + QStringLiteral("</body></html>");
}

void BrowserCase(int rounds, const QVector<DisplayScenes::ListMessage>& messages) {
  QTextBrowser browser;
  browser.resize(BoxWidth, BoxHeight);
  browser.document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("sep")),
                                  DisplayScenes::Separator().toImage());
  browser.show();
  QApplication::processEvents();
  QElapsedTimer t;
  t.start();
  browser.setHtml(ListHtml(messages));
  browser.viewport()->repaint();
  Figure("browser.first_ms", Ms(t.nsecsElapsed()));
  std::vector<double> times;
  QScrollBar* bar = browser.verticalScrollBar();
  for (int i = 0; i < rounds; ++i) {
    if (bar->value() >= bar->maximum()) {
      bar->setValue(0);
      browser.viewport()->repaint();
    }
    QElapsedTimer p;
    p.start();
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    browser.viewport()->repaint();
    times.push_back(Ms(p.nsecsElapsed()));
  }
  Figure("browser.page_ms", Median(times));
}

QString WordsWithBreaks(int lines) {
  QStringList out;
  for (int i = 0; i < lines; ++i) out << QStringLiteral("Line %1 of the release notes").arg(i + 1);
  return out.join(QStringLiteral("<br>"));
}

// Contents of about the given size in bytes, words only.
QString WordsOfBytes(qsizetype bytes) {
  QString text;
  unsigned seed = 1;
  while (text.size() < bytes) {
    if (!text.isEmpty()) text += u' ';
    text += DisplayScenes::Words(200, seed++);
  }
  text.truncate(bytes);
  return text;
}

void RunCase(const QString& name, int rounds) {
  const qint64 baseKb = StatusKilobytes("VmRSS:");
  qint64 textBytes = 0;
  auto box = NewBox();
  const int few = std::max(1, std::min(rounds, 3));
  if (name == QLatin1String("list")) {
    const auto messages = DisplayScenes::SampleMessages(1000);
    Figure("list.first_ms", FirstDraw(
                                *box, [&] { DisplayScenes::MessageList(*box, messages); }, few));
    Figure("list.rows", box->RowCount());
    double worst = 0;
    Figure("list.page_ms", PageDowns(*box, rounds, &worst));
    Figure("list.page_worst_ms", worst);
    box.reset();
    BrowserCase(rounds, messages);
  } else if (name == QLatin1String("words")) {
    // 1000 and 2000 words in turns in one process, after one untimed draw
    // of each, so that both meet the same warm font caches.
    const QString words1000 = DisplayScenes::Words(1000, 3);
    const QString words2000 = DisplayScenes::Words(2000, 3);
    auto builder = [&](const QString& text) {
      return [&box, &text] {
        DisplayScenes::MessageContents(*box, QStringLiteral("A long message"), QStringLiteral("Its subtitle"), text,
                                       QString());
      };
    };
    FirstDraw(*box, builder(words1000), 1);
    FirstDraw(*box, builder(words2000), 1);
    std::vector<double> first1000, first2000, page1000, page2000;
    for (int i = 0; i < rounds; ++i) {
      first1000.push_back(FirstDraw(*box, builder(words1000), 1));
      page1000.push_back(PageDowns(*box, 1, nullptr));
      first2000.push_back(FirstDraw(*box, builder(words2000), 1));
      page2000.push_back(PageDowns(*box, 1, nullptr));
    }
    Figure("words1000.first_ms", Median(first1000));
    Figure("words1000.page_ms", Median(page1000));
    Figure("words2000.first_ms", Median(first2000));
    Figure("words2000.page_ms", Median(page2000));
  } else {
    // The heaviest contents: many lines, a long title, and words in bulk;
    // each must lay out and page without holding the window up.
    QString text;
    std::function<void()> build;
    if (name == QLatin1String("lines10000")) {
      text = WordsWithBreaks(10000);
      build = [&] {
        DisplayScenes::MessageContents(*box, QStringLiteral("Release notes"), QStringLiteral("Every change"), text,
                                       QString());
      };
    } else if (name == QLatin1String("title100k")) {
      text = WordsOfBytes(100 * 1024);
      build = [&] {
        QVector<DisplayScenes::ListMessage> messages = DisplayScenes::SampleMessages(3);
        messages[1].title = text;
        DisplayScenes::MessageList(*box, messages);
      };
    } else {
      text = WordsOfBytes(name == QLatin1String("words100k") ? 100 * 1024 : 1024 * 1024);
      build = [&] {
        DisplayScenes::MessageContents(*box, QStringLiteral("A very long message"), QStringLiteral("Its subtitle"),
                                       text, QString());
      };
    }
    textBytes = text.size();
    Figure((name + QStringLiteral(".first_ms")).toLatin1().constData(), FirstDraw(*box, build, few));
    Figure((name + QStringLiteral(".page_ms")).toLatin1().constData(), PageDowns(*box, rounds, nullptr));
  }
  const qint64 peakKb = StatusKilobytes("VmHWM:");
  Figure((name + QStringLiteral(".peak_growth_mb")).toLatin1().constData(), (peakKb - baseKb) / 1024.0);
  if (textBytes > 0) Figure((name + QStringLiteral(".text_mb")).toLatin1().constData(), textBytes / 1048576.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int rounds = 30;
  int limit = 120;
  QString only;
  const QStringList args = app.arguments();
  for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--rounds")) rounds = args[i + 1].toInt();
    if (args[i] == QLatin1String("--limit")) limit = args[i + 1].toInt();
    if (args[i] == QLatin1String("--case")) only = args[i + 1];
  }
  if (!only.isEmpty()) {
    RunCase(only, rounds);
    std::fflush(stdout);
    return 0;
  }

  std::map<QString, double> f;
  const QStringList cases = {"list", "words", "lines10000", "title100k", "words100k", "words1m"};
  std::printf("vkt-display-bench: %d rounds a case, each case limited to %d s\n", rounds, limit);
  for (const QString& c : cases) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--case"), c, QStringLiteral("--rounds"), QString::number(rounds)});
    QElapsedTimer t;
    t.start();
    const bool ended = child.waitForFinished(limit * 1000);
    if (!ended) {
      child.kill();
      child.waitForFinished();
      std::printf("%-12s did not finish within %d s\n", qPrintable(c), limit);
      f[c + QStringLiteral(".timeout")] = limit;
      continue;
    }
    static const QRegularExpression line(QStringLiteral("^FIGURE (\\S+) (\\S+)$"));
    for (const QString& out : QString::fromLatin1(child.readAllStandardOutput()).split(u'\n')) {
      const auto m = line.match(out.trimmed());
      if (m.hasMatch()) f[m.captured(1)] = m.captured(2).toDouble();
    }
    std::printf("%-12s done in %.1f s\n", qPrintable(c), static_cast<double>(t.elapsed()) / 1000);
  }

  auto get = [&](const char* k) {
    auto it = f.find(QString::fromLatin1(k));
    return it == f.end() ? -1.0 : it->second;
  };
  auto verdict = [](bool ok) { return ok ? "met" : "NOT MET"; };
  std::printf("\nfigures (ms unless stated):\n");
  for (const auto& [k, v] : f) std::printf("  %-34s %12.3f\n", qPrintable(k), v);

  std::printf("\ngoals:\n");
  const double page = get("list.page_ms");
  const double browser = get("browser.page_ms");
  std::printf("  1000 messages (%.0f rows), page down with repaint: %.3f ms, goal <= 16 ms: %s\n", get("list.rows"),
              page, verdict(page >= 0 && page <= 16));
  std::printf("  same against QTextBrowser (%.3f ms): %.1f x, goal <= 10 x: %s\n", browser,
              browser > 0 ? page / browser : -1, verdict(page >= 0 && browser > 0 && page <= 10 * browser));
  const double w1 = get("words1000.page_ms"), w2 = get("words2000.page_ms");
  std::printf("  page down of 2000 words %.3f ms, of 1000 words %.3f ms: %.2f x, goal <= 2 x: %s\n", w2, w1,
              w1 > 0 ? w2 / w1 : -1, verdict(w1 > 0 && w2 >= 0 && w2 <= 2 * w1));
  const double f1 = get("words1000.first_ms"), f2 = get("words2000.first_ms");
  // A first draw lays out the whole text, so linear is 2 x itself; a tenth
  // more is left to the noise of a shared machine.
  std::printf("  first draw of 2000 words %.3f ms, of 1000 words %.3f ms: %.2f x, goal linear (2 x): %s\n", f2, f1,
              f1 > 0 ? f2 / f1 : -1, verdict(f1 > 0 && f2 >= 0 && f2 <= 2.2 * f1));
  for (const char* c : {"lines10000", "title100k", "words100k", "words1m"}) {
    const QString k = QString::fromLatin1(c);
    if (f.count(k + QStringLiteral(".timeout"))) {
      std::printf("  %s: not drawn within %d s, goal well under 1 s: NOT MET\n", c, limit);
      continue;
    }
    const double first = get((k + QStringLiteral(".first_ms")).toLatin1().constData());
    std::printf("  %s drawn in %.1f ms (peak memory +%.1f MB), goal well under 1 s: %s\n", c, first,
                get((k + QStringLiteral(".peak_growth_mb")).toLatin1().constData()),
                verdict(first >= 0 && first < 500));  // half a second at most
  }
  // Linear memory: what the text adds from 100 KB to 1 MB, per character.
  const double m100k = get("words100k.peak_growth_mb"), m1m = get("words1m.peak_growth_mb");
  const double t100k = get("words100k.text_mb"), t1m = get("words1m.text_mb");
  if (m100k > 0 && m1m > 0 && t1m > t100k)
    std::printf("  memory: 100 KB of words +%.1f MB, 1 MB +%.1f MB: %.1f bytes more per character of text\n", m100k,
                m1m, (m1m - m100k) / (t1m - t100k));
  const double f100k = get("words100k.first_ms"), f1m = get("words1m.first_ms");
  if (f100k > 0 && f1m > 0)
    std::printf("  time: 1 MB of words against 100 KB: %.1f x for 10 x the text\n", f1m / f100k);
  return 0;
}
