// PopupMessageForm: the small borderless window that shows one critical
// message outside the main window (and the pre-patch notice): a title bar
// with a close cross, the message in a rich display, the message's link
// below it and, for a message that asks for it, an OK button instead of
// the cross. The main window counts the open ones (PopupsOpenCount); each
// counts itself out when it is unloaded and then goes away by itself.
//
// Places are in twips (15 to a pixel), colours blue-green-red values.
#pragma once
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

class ORVButton;
class ORVDisplayBox;
class QLabel;
class TrellanForm;

class PopupMessageForm : public QWidget {
  Q_OBJECT

 public:
  // The nominal size that the cascade centres, in pixels (not the window's
  // own size).
  static constexpr int NominalWidth = 600;
  static constexpr int NominalHeight = 327;

  // Made hidden and empty (its load event); Owner keeps the count.
  explicit PopupMessageForm(TrellanForm& Owner);
  ~PopupMessageForm() override;

  // The message's full link, opened by a click on WebLink.
  QString WebLinkvalue;
  // True once the window has been unloaded.
  bool done = false;

  // Where the k-th pop-up (from 1) of a cascade of Critical messages with
  // Step pixels between them stands on a Width x Height screen: its top left
  // corner in pixels, halves kept.
  static QPointF CascadePosition(int k, int Critical, int Step, int Width, int Height);

  // Closes the window: the owner's count goes down by one, done is set, and
  // the object deletes itself once the event loop comes back to it.
  void Unload();

  void OkButton_Press(qint16 Index);
  void XButton_Press(qint16 Index);
  void WebLink_Click();

  ORVButton* TitleBackground = nullptr;
  QLabel* TitleLabel = nullptr;
  ORVButton* XButton[2] = {};
  ORVButton* ORVButton1 = nullptr;
  ORVDisplayBox* ORVDisplayBox1 = nullptr;
  ORVButton* LinkBackground = nullptr;
  QLabel* WebLink = nullptr;
  ORVButton* OkButton[2] = {};

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DropButtonHover();

  // The main window, which may go first when the process ends.
  QPointer<TrellanForm> owner_;
};
