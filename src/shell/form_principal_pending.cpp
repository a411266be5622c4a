// The window's calls into driver parts this build does not have yet: the direct driver's
// sending (SendSMSAsText) and message reading (GetSMS). Each throws DriverMissing, which its
// caller reports: SendAlertSms as its "Error sending SMS ! ..." line, the new-message handler
// through the reader's error event.
#include "shell/form_principal.h"

namespace tavorel::shell {

// DirectGsm.SendSMSAsText (PhoneNumber, "" for the modem's own service centre, MessageText).
void TFormPrincipal::SendSmsAsText(const std::string&, const std::string&) {
  throw DriverMissing("direct modem driver's sending");
}

// DirectGsm.GetSMS (storage, Index), on the thread that raised the notice.
void TFormPrincipal::ReadNotifiedMessage(const std::string&, int) {
  throw DriverMissing("direct modem driver's message reading");
}

}  // namespace tavorel::shell
