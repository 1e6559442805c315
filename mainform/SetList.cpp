#include "mainform/SetList.h"

#include "core/template/ValueList.h"
#include "mainform/PagesDlg.h"

ValueList SetList(const TPagesDlg& form)
{
    return MakeValueList(form.ReadFields());
}

void ClearList(ValueList& list)
{
    list = {};
}
