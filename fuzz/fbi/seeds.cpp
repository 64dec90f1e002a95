#include <string>

#include "seeds.hpp"

ZARN_FUZZ_SEEDS(fbi) {
  const std::string tank =
      "[UNITINFO]\r\n{\r\n\tUnitName=ARMTANK;\r\n\tName=Tank;\r\n\tSide=ARM;\r\n\tFootprintX=300;\r\n"
      "\tmaxvelocity=2;\r\n\tacceleration=0;\r\n\tWeapon1=laser;\r\n\twsec_badTargetCategory=VTOL;\r\n"
      "\tcategory=ARM TANK\tWEAPON;\r\n\tsfxeffects=spark, smoke;\r\n\tadjacencybeamcolor=1 0.5 0;\r\n"
      "\ttransportslots=gun:2, back, :3, top:999;\r\n\tCanTeleport=1;\r\n\tTeleportEnergy=500 2.5;\r\n"
      "\t[EXITS]\r\n\t{\r\n\t\t[E1]\r\n\t\t{\r\n\t\t\tramp=40 10;\r\n\t\t\tx=5;\r\n\t\t}\r\n\t}\r\n}\r\n";
  const std::string extensions =
      "[UNITINFO]\r\n{\r\n\tUnitName=COM;\r\n\tShieldRadius=120;\r\n"
      "\t[TOGGLE]\r\n\t{\r\n\t\tWeapon2=none;\r\n\t}\r\n"
      "\t[DRONES]\r\n\t{\r\n\t\tunit=fly;\r\n\t\tCount=100;\r\n\t\t[K]\r\n\t\t{\r\n\t\t\tunit=b;\r\n\t\t}\r\n\t}\r\n"
      "\t[ENHANCEMENTS]\r\n\t{\r\n\t\t[Armor]\r\n\t\t{\r\n\t\t\tbuildtime=0.5;\r\n\t\t\tShieldHealth=5;\r\n"
      "\t\t}\r\n\t\t[ARMOR]\r\n\t\t{\r\n\t\t}\r\n\t}\r\n"
      "\t[ADJACENCY]\r\n\t{\r\n\t\t[B]\r\n\t\t{\r\n\t\t\taffects=metalmake;\r\n\t\t\tcategory= a  b ;\r\n"
      "\t\t}\r\n\t}\r\n}\r\n";
  return {{"tank.fbi", zarn_base::to_bytes(tank)}, {"extensions.fbi", zarn_base::to_bytes(extensions)}};
}
