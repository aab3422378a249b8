#include "host/AppModel.h"

#include "core/SetFile.h"

AppModel::AppModel()
{
    set.projectId = vesk::core::generateUuid();
    engine.start();
}
