#include "mainform/SetList.h"

#include "mainform/PagesDlg.h"
#include "ufuncs/ValueList.h"

ValueList SetList(const TPagesDlg& form)
{
    return MakeValueList(form.ReadFields());
}

void ClearList(ValueList& list)
{
    list = {};
}
