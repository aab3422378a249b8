/*
 * Gives the set its identifier before the engine may start.
 */
#include "host/AppModel.h"

#include "core/SetFile.h"

AppModel::AppModel(EngineStart start)
{
    set.projectId = vesk::core::generateUuid();
    if (start == EngineStart::now)
        engine.start();
}
