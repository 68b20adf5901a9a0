// The texts compiled into the program, as its string-table resource holds
// them. A backslash followed by "n" is kept as those two characters here;
// the string table turns the pair into a line break.
#include "core/ResourceStringTable.h"

#include <map>

namespace ResourceStringTable {
namespace {
const std::map<int, const char*>& Table() {
  static const std::map<int, const char*> table = {
      {101, "Vaskor Utility"},
      {102, "CANCEL"},
      {103, "BACK"},
      {104, "HELP"},
      {105, "UPGRADE TO LATEST VERSION"},
      {106, "CLOSE"},
      {107, "Messages:"},
      {109, "Attached link:"},
      {110, "DOWNLOADING"},
      {111, "Upgrade In Progress"},
      {112, "Your product is up-to-date."},
      {114, "Estimated download time is "},
      {115, "download size:"},
      {116, "Connecting to server..."},
      {117, "Kbytes"},
      {118, "seconds"},
      {119, "minutes"},
      {124, "more info..."},
      {125, "Release Notes"},
      {127, "Message History:"},
      {128, "Important Message from ORV"},
      {129, "Downloading..."},
      {130, "no patch sequence detected"},
      {131, "Downloading Patch"},
      {132, "... Finished "},
      {133, "Finished Downloading All Patches!"},
      {134, "Running Patches..."},
      {135, "Running Patch"},
      {136, "Finished Executing All Patches"},
      {137, "Update is Complete."},
      {138, "Upgrade Cancelled."},
      {139, "Failed to connect to the ORV server"},
      {140,
       "This utility was unable to connect to the ORV server or lost its connection before it was finished.  Please check that your computer is connected to the internet and that there are no firewalls blocking this application."},
      {141, "Click here to try to again."},
      {144, "RUNNING PATCHES"},
      {145, "Est. Time Remaining:"},
      {146, "New Update Available"},
      {147, "Critical Update Available!"},
      {148, "Message History"},
      {151, "Allow ORV to anonymously collect customer info"},
      {152,
       "If checked this utility will transmit a small amount of customer tracking data to our servers.  This information is entirely anonymous and is not associated with your name, company, MID or serial number.  Please see our privacy policy for more information"},
      {153, "Show critical messages in 'pop-up' windows"},
      {154,
       "If checked this utility will show critical messages in 'pop-up' windows if they are detected when an ORV program is started.  If this is not checked then the main window of this utility will open instead."},
      {155, "Could not find a sequences of patches to bring you to this point."},
      {156, "VERSION"},
      {157, "upgrade to version:"},
      {158, "Release Notes since your version (<INSERTUSERVERSIONHERE>)"},
      {159, "SETTINGS"},
      {160, "Advanced Options"},
      {161, "Are you sure you want to upgrade to version <GOTOVERSION>?"},
      {162,
       "Clicking on any of the buttons to the left will download and install all the patches needed to upgrade your software to that exact version.  This should only be used to ensure parallel versions of software in one organization or lab.  Standard users should always use the large button above to upgrade to the latest version."},
      {164, "VKT Upgrade In Progress"},
      {165, "Show whenever updates or messages are available"},
      {166, "Show only when updates are available"},
      {167, "Show only when critical updates are available"},
      {168, "Don't run automatically, I will check for updates manually"},
      {169,
       "If this option is selected then the Vaskor window will be automatically opened whenever an Ostrevia product is run if any messages or product updates are available."},
      {170,
       "If this option is selected then the Vaskor window will be automatically opened whenever an Ostrevia product is run if any product updates are available."},
      {171,
       "If this option is selected then the Vaskor window will be automatically opened whenever an Ostrevia product is run only if a critical updates are available. (Not Recommended)"},
      {172,
       "If this option is selected then the Vaskor window will not run automatically when an Ostrevia product starts, it will only run if you manually choose to run it. (Not Recommended)"},
      {173,
       "The settings on the left affect the way that this utility will run.  Move your mouse over a setting to view more details about each option."},
      {174, "I dont want to upgrade now"},
      {175, "OK, all ORV products are now closed"},
      {176,
       "The Vaskor Utility has detected that the following Ostrevia products are running: \\n\\n<LISTOFPRODUCTSRUNNING>.  \\n\\nPlease close these products so that patches can be installed."},
      {177, "There are no Vaskor compatible products installed"},
      // The window-title table of the running-program search: pattern|name pairs.
      {179,
       "*Zivuduzodeva Command Line*|Cirvanta|*Pemtrix Command Line*|Cirvanta|*KVDSMessageBoxForm*|ORV Network Licence Server"},
      {180, "An error occured while executing patches: A patch failed to install or was cancelled manually."},
      {181, "Country"},
      {182, "City"},
      {183, "State / Province"},
      {184, "State"},
      {185, "Province"},
      {186, "Region"},
      {187,
       "This option allows you to specify where you are in the world.  This information is used to send you messages or patches that only apply to your region."},
      {188,
       "This option allows you to select the language you prefer to recieve your messages in.  Unfortunatly we cannot guarantee that messages will be available in your prefered language."},
      {189, "Language"},
      {190, "Cirvanta 8"},
      {191, "Would you like to restart <PRODUCTNAME>?"},
      {192, "Closing the Vaskor Utility now will cancel your upgrade.  Are sure you want to cancel?"},
      {193,
       "The Vaskor Utility has detected that the following Ostrevia product is running: \\n\\n<LISTOFPRODUCTSRUNNING>.  \\n\\nPlease close this product so that patches can be installed."},
      {194,
       "In order to upgrade <PRODUCTNAME>, a total of <NUMPATCHES> patches need to be run.\\nThis utility will run the following patches in sequence:\\n\\n<PATCHLIST>\\n\\nYou will be required to press Next or Finish buttons on the dialog windows for <NUMNONSILENT> of these patches."},
      {195, "all"},
      {196, "Patch #<NUM>  - "},
      {197, "Downloading Database Update"},
      {199,
       "In order to use the Vaskor Utility you need to be logged in with administrator privelages.  Please contact your system administrator or log in as an administrator."},
  };
  return table;
}
}  // namespace

// An absent number is reported as an empty optional, not as an empty text, so a caller can tell
// the two apart. Lookup(101) gives "Vaskor Utility", while Lookup(108) gives no value because the
// table goes from 107 to 109.
std::optional<QString> Lookup(int Number) {
  const auto& table = Table();
  const auto it = table.find(Number);
  // This test has to come before the iterator is used, since dereferencing end() is undefined
  // behaviour.
  if (it == table.end()) return std::nullopt;
  // The literal is decoded as UTF-8 into a new QString on each call, so the caller may edit its
  // result without touching the table. A text added with characters beyond ASCII must therefore
  // reach the program as UTF-8 bytes.
  return QString::fromUtf8(it->second);
}

// Gives the numbers in ascending order without a sort, because std::map iterates by key. The list
// starts at 101 and ends at 199 but has gaps, so a position does not translate into a number:
// index 6 holds 107 and index 7 holds 109. Walk the returned values instead of counting from the
// first to the last.
QVector<int> Numbers() {
  QVector<int> numbers;
  // Each number pushed here is a key of the same map that Lookup searches, so Lookup finds a text
  // for every one of them.
  for (const auto& [number, text] : Table()) numbers.push_back(number);
  return numbers;
}

}  // namespace ResourceStringTable
