// Machine repair as a block model in C++: five machines run for exponential times (mean 10
// hours) between breakdowns, and two repairers mend them (exponential, mean 1 hour); each
// machine goes back to work after its repair.  Every option of the experiment engine:
//   machine-repair --replications 10 --sweep repair.capacity=1,2
#include "blocks/FlowTool.h"

int main(int argc, char** argv)
{
    auto model = std::make_shared<FlowModel>("Machine repair", "hour");
    model->Program = "machine-repair";
    model->Length = 10000;
    model->WarmUp = 100;
    model->Source("machines").Population(5).To("working");
    model->Delay("working").Duration(Exponential(10.0)).To("repair");
    model->Server("repair").Capacity(2).Duration(Exponential(1.0)).To("working");
    return FlowMain(model, argc, argv);
}
