// PENDING-WIN2 temporary
#include "ui/TrellanForm.h"
void TrellanForm::RefreshAllDataFromServer() {}
