// The critical messages outside the main window: each in a pop-up window of
// its own or, when it is only a link, in a browser window, cascaded around
// the centre of the screen and kept on top, then the wait until the user
// has closed every pop-up. Start-up shows the server's critical messages
// this way in automatic and quiet runs; the patch runner its pre-patch
// notice.
#include <QLabel>
#include <QWindow>
#include <vector>

#include "controls/ORVButton.h"
#include "controls/ORVDisplayBox.h"
#include "controls/Units.h"
#include "core/GeneralFunctions.h"
#include "core/GeneralFunctionsFiles.h"
#include "core/StringTable.h"
#include "core/Variant.h"
#include "core/VbRuntime.h"
#include "platform/ProcessEnd.h"
#include "platform/Wait.h"
#include "platform/x11/ScreenPresence.h"
#include "platform/x11/WindowList.h"
#include "server/MessageFromORVServer.h"
#include "server/ServerSettingsModule.h"
#include "ui/PopupMessageForm.h"
#include "ui/TrellanForm.h"

namespace {

// How long the pop-ups may take to appear before their stacking is set.
constexpr int WindowManagerPlacingBoundMs = 3000;

Variant Setting(const char* name, VarType type, const Variant& fallback) {
  return ServerSettingsModule::GetServerSettingValue(QLatin1String(name), static_cast<int>(type), fallback);
}

// One statement of a pop-up's setup: a failing one leaves the pop-up as far
// as it got, and the next statement runs.
template <class Body>
void Step(Body body) {
  try {
    body();
  } catch (...) {
  }
}

// A control grows downwards by the given twips.
void Grow(QWidget* w, double twips) {
  const QRect r = w->geometry();
  w->setGeometry(Units::TwipsToPixelRect(Units::PixelsToTwips(r.x()), Units::PixelsToTwips(r.y()),
                                         Units::PixelsToTwips(r.width()), Units::PixelsToTwips(r.height()) + twips));
}

}  // namespace

void TrellanForm::ShowPopupMessages(bool ForceShow, bool dontquitjustreturn,
                                    const KeyedList<std::shared_ptr<MessageFromORVServer>>* MsgsOveride) {
  // Returns without ending the process, whatever dontquitjustreturn says.
  if (!ForceShow && !Setting("AllowPopups", VarType::Boolean, Variant(true)).AsBoolean()) return;

  // Nobody could close a pop-up without a display, so none is shown (and no
  // message counts as clicked); the routine goes on as after the wait.
  if (ScreenPresence::Available()) {
    const UpdateEngine::MessageList* list = MsgsOveride ? MsgsOveride
                                                        : (MessagesFromORVServer ? &*MessagesFromORVServer : nullptr);
    const int N = list ? list->Count() : 0;
    // Pixels between the pop-ups of the cascade; the one local notice stands
    // a little right of and below the centre instead. No message, no step.
    int step = 0;
    double shiftX = 0, shiftY = 0;
    if (MsgsOveride && N == 1) {
      shiftX = 60;
      shiftY = 260;
    } else if (N > 0) {
      step = static_cast<int>(Vb::RoundHalfEven(125.0 / N));
    }
    // The cascade is centred for the server's critical messages, also when
    // some of them go to the browser or another list is shown.
    qint16 C = 0;
    CriticalMessagesExist(C);

    const float threshold =
        Setting("PopupCriticalPriorityValue", VarType::Single, Variant(1.0f)).ToSingle().value_or(1.0f);
    const bool ignoreContents = Setting("IgnoreContentsOfPopupMessages", VarType::Boolean, Variant(false)).AsBoolean();
    const bool maximize = Setting("MaximizePopups", VarType::Boolean, Variant(false)).AsBoolean();

    std::vector<QPointer<PopupMessageForm>> popups;
    int k = 0;
    for (int i = 1; i <= N; ++i) {
      // In ascending sort order: the sort index runs from the highest down.
      std::shared_ptr<MessageFromORVServer> msg;
      Step([&] {
        if (MsgsOveride) {
          msg = list->Item(i);
        } else {
          const QVector<qint32>& order = Engine->MessageSortIndex();
          const int entry = N - i;
          if (entry < order.size() && order[entry] >= 1 && order[entry] <= N) msg = list->Item(order[entry]);
        }
      });
      if (!msg) continue;
      if (msg->Priority < threshold) continue;

      if ((ignoreContents || msg->Contents.isEmpty()) && !msg->Link.isEmpty()) {
        Step([&] { msg->AcknowledgeClick(); });
        Step([&] {
          GeneralFunctions::OpenUrlInBrowserWindow(msg->Link, maximize, static_cast<qint16>((i - 1) * step));
        });
        continue;
      }

      Step([&] { msg->AcknowledgeClick(); });
      auto* popup = new PopupMessageForm(*this);
      popups.emplace_back(popup);
      Step([&] {
        popup->setWindowTitle(StringTable::LoadedString(StrImportantMessageFromOrv));
        popup->TitleLabel->setText(StringTable::LoadedString(StrImportantMessageFromOrv));
      });
      Step([&] {
        if (msg->Link.isEmpty()) {
          popup->LinkBackground->hide();
          Grow(popup->ORVButton1, 350);
          Grow(popup->ORVDisplayBox1, 350);
        } else {
          popup->WebLink->setText(StringTable::LoadedString(StrAttachedLink) + u' ' +
                                  GeneralFunctions::ShortenUrlForDisplay(msg->Link));
          popup->WebLinkvalue = msg->Link;
        }
      });
      Step([&] {
        ShowMessageContents(msg, popup->ORVDisplayBox1, false);
        popup->ORVDisplayBox1->Refresh();
      });

      ++k;
      Step([&] {
        const QPointF at = PopupMessageForm::CascadePosition(k, C, step, GeneralFunctions::GetScreenWidth(),
                                                             GeneralFunctions::GetScreenHeight());
        popup->move(
            Units::TwipsToPixelRect(Units::PixelsToTwips(at.x()) + shiftX, Units::PixelsToTwips(at.y()) + shiftY, 0, 0)
                .topLeft());
      });
      Step([&] {
        popup->OkButton[0]->setVisible(msg->ShowOKButton);
        popup->OkButton[1]->setVisible(msg->ShowOKButton);
        popup->XButton[0]->setVisible(!msg->ShowOKButton);
        popup->XButton[1]->setVisible(!msg->ShowOKButton);
        popup->TitleLabel->setVisible(!msg->ShowOKButton);
      });
      Step([&] {
        if (!msg->DlgWindowTitle.isEmpty()) {
          popup->setWindowTitle(msg->DlgWindowTitle);
          popup->TitleLabel->setText(msg->DlgWindowTitle);
        }
      });
      popup->show();
      popup->raise();
      popup->activateWindow();
      PopupsOpenCount = static_cast<qint16>(PopupsOpenCount + 1);
    }

    // The first pop-up ends on top. A window manager maps and places new
    // windows in its own time and puts each on top of the others as it
    // does, so the stacking is set once it has shown them all.
    Wait::PumpUntil(
        [&popups] {
          for (const QPointer<PopupMessageForm>& popup : popups)
            if (popup && !popup->done && !(popup->windowHandle() && popup->windowHandle()->isExposed())) return false;
          return true;
        },
        WindowManagerPlacingBoundMs);
    for (auto it = popups.rbegin(); it != popups.rend(); ++it)
      if (*it && !(*it)->done) WindowList::Current().SetZOrder(static_cast<quint32>((*it)->winId()), ZOrder::Topmost);

    // The windows stay usable: the main window's timers and clicks run too.
    // The person ends the wait by closing each pop-up (its OK, its cross or
    // the window system's close); without a display none is ever shown.
    while (PopupsOpenCount > 0) Wait::PumpOnce();
  }

  if (dontquitjustreturn) return;
  WindowsHookingModule::UnhookAllWindows();
  ProcessEnd::EndNow(0);
}
