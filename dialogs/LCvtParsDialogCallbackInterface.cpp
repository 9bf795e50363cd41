/*
 * Supplies the empty bodies that let an owner override just some of the reports. Since no
 * operation is pure virtual, an override whose signature has drifted still compiles unless it is
 * marked override, and the empty body here runs in its place.
 */
#include "dialogs/LCvtParsDialogCallbackInterface.h"

// Being virtual, it lets a delete through this interface run the implementation's own destructor.
LCvtParsDialogCallbackInterface::~LCvtParsDialogCallbackInterface() = default;

void LCvtParsDialogCallbackInterface::OnControlFocused(bool) {}
void LCvtParsDialogCallbackInterface::OnControlLostFocus(bool) {}
void LCvtParsDialogCallbackInterface::OnWindowOpened(LDialogManager*) {}
void LCvtParsDialogCallbackInterface::OnWindowDestroyed(LDialogManager*) {}
void LCvtParsDialogCallbackInterface::LoadDefaults(int) {}
void LCvtParsDialogCallbackInterface::OnOpen() {}
void LCvtParsDialogCallbackInterface::OnSave() {}
void LCvtParsDialogCallbackInterface::OnParameterSetCommand42008() {}
void LCvtParsDialogCallbackInterface::OnParameterSetCommand42006() {}
void LCvtParsDialogCallbackInterface::OnParameterSetCommand42015() {}
void LCvtParsDialogCallbackInterface::OnParameterSetCommand42048() {}
void LCvtParsDialogCallbackInterface::OnParameterSetCommand42049() {}
void LCvtParsDialogCallbackInterface::OnParameterSetCommand42042() {}
void LCvtParsDialogCallbackInterface::OnParameterSetCommand42033() {}
void LCvtParsDialogCallbackInterface::OnWindowHidden(int) {}
void LCvtParsDialogCallbackInterface::OnReserved() {}
