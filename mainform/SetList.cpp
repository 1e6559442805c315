#include "SetList.h"

#include "PagesDlg.h"
#include "ValueList.h"

ValueList SetList(const TPagesDlg& form)
{
    return MakeValueList(form.ReadFields());
}

void ClearList(ValueList& list)
{
    list = {};
}
