#include "seeds.hpp"
#include "zarn_base/bytes.hpp"

ZARN_FUZZ_SEEDS(mission) {
  return {
      {"mission", zarn_base::to_bytes(R"([GlobalHeader]
{
	missionname=Rescue;
	brief=rez1.txt;
	useonlyunits=rez1.tdf;
	killunittype=CORCOM,2;
	moveunittoradius=anytype,100,200,5;
	unittypepassesz=ARMFLASH,500;
	anyunitpassesx=300;
	commanderkilled=1;
	maxunits=250;
	[Schema 0]
	{
		humanmetal=500;
		[units]
		{
			[unit0]{unitname=ARMCOM;Player=1;XPos=100;ZPos=100;healthpercentage=50;
				initialmission=m 100 200 300 400, w 30, o 1 2, b ARMSOLAR 2 100 200, u 5 6, wa, x;}
			[unit1]{unitname=CORCOM;Player=2;XPos=800;ZPos=900;initialmission=p 1 2, a ARMCOM, s;}
		}
		[specials]{[special0]{specialwhat=StartPos1;XPos=10;ZPos=20;}}
	}
}
)")},
      {"map", zarn_base::to_bytes(R"([GlobalHeader]
{
	missionname=Twin Rivers;
	missiondescription=12 x 12 map - Two rivers;
	gravity=100;
	numplayers=2, 4;
	[Schema 0]
	{
		Type=Network 1;
		[specials]{[special0]{specialwhat=StartPos2;XPos=1;ZPos=2;}[special1]{specialwhat=StartPos1;XPos=3;ZPos=4;}}
		[features]{[feature0]{featurename=Tree;XPos=5;ZPos=6;}}
	}
}
)")},
  };
}
