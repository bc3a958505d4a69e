create table 企业信息表 (
  {{ID}},
  公司名称 varchar(100),
  电话 varchar(50),
  传真 varchar(50),
  地址 varchar(200),
  邮编 varchar(20),
  Email varchar(100),
  网址 varchar(100),
  开户银行 varchar(100),
  银行帐号 varchar(50),
  税号 varchar(50),
  联系人 varchar(50),
  手机 varchar(50),
  当前年度 integer default 0,
  当前期间 integer default 0,
  期初 smallint default 0,
  盘点 smallint default 0
)
GO
create table 参数表 (
  {{ID}},
  允许负库存 smallint default 0,
  允许修改出库价 smallint default 0,
  小数点位数 integer default 2,
  零售仓库ID integer default 0,
  零售帐户ID integer default 0,
  抹零限额 double precision default 0,
  小票头 varchar(200),
  小票尾 varchar(200),
  小票打印机 varchar(200),
  结帐前核对 smallint default 1,
  锁等待秒数 integer default 10,
  报表服务器 varchar(100),
  报表最大延迟秒数 integer default 30
)
GO
create table 帐套信息表 (
  {{ID}},
  年度 integer,
  期间 integer,
  起始日期 {{DATE}},
  终止日期 {{DATE}}
)
GO
create unique index ux_帐套信息表_期间 on 帐套信息表 (年度,期间)
GO
create table 系统日志 (
  {{ID}},
  时间 {{DATETIME}},
  模块 varchar(100),
  操作 varchar(100),
  用户 varchar(50)
)
GO
create table 在线用户表 (
  {{ID}},
  会话 varchar(40),
  工作站 varchar(100),
  操作员 varchar(50),
  登录时间 {{DATETIME}},
  当前窗口 varchar(100),
  进程号 integer,
  后端标识 varchar(60)
)
GO
create table 角色表 (
  {{ID}},
  角色代码 varchar(20),
  角色名称 varchar(50),
  排序 integer default 0
)
GO
create table 权限表 (
  {{ID}},
  角色ID integer,
  模块名称 varchar(100),
  有权限 smallint default 0,
  类别 varchar(50)
)
GO
create unique index ux_权限表_角色模块 on 权限表 (角色ID,模块名称)
GO
create table 用户表 (
  {{ID}},
  用户名 varchar(50),
  密码 varchar(255),
  角色ID integer,
  排序 integer default 0
)
GO
create table 部门表 (
  {{ID}},
  部门代码 varchar(50),
  部门名称 varchar(100),
  排序 integer default 0
)
GO
create table 员工表 (
  {{ID}},
  员工代码 varchar(50),
  员工姓名 varchar(50),
  部门ID integer,
  排序 integer default 0
)
GO
create table 项目表 (
  {{ID}},
  项目代码 varchar(50),
  项目名称 varchar(100),
  排序 integer default 0
)
GO
create table 常用摘要表 (
  {{ID}},
  摘要代码 varchar(50),
  摘要内容 varchar(200),
  排序 integer default 0
)
GO
create table 结算方式表 (
  {{ID}},
  结算方式代码 varchar(50),
  结算方式名称 varchar(100),
  排序 integer default 0
)
GO
create table 支票用途表 (
  {{ID}},
  用途代码 varchar(50),
  支票用途 varchar(100),
  排序 integer default 0
)
GO
create table 币种表 (
  {{ID}},
  货币代码 varchar(50),
  货币名称 varchar(50),
  货币符号 varchar(10),
  货币汇率 double precision default 1,
  排序 integer default 0
)
GO
create table 出入库类型表 (
  {{ID}},
  出入库类型 varchar(50),
  出入库 varchar(10),
  排序 integer default 0
)
GO
create table 收支类型表 (
  {{ID}},
  收支类型 varchar(50),
  收支 varchar(10),
  排序 integer default 0
)
GO
create table 仓库表 (
  {{ID}},
  仓库名称 varchar(100),
  负责人 varchar(50),
  地址 varchar(200),
  电话 varchar(50),
  排序 integer default 0
)
GO
create table 往来单位表 (
  {{ID}},
  单位代码 varchar(50),
  单位名称 varchar(100),
  单位地址 varchar(200),
  开户银行 varchar(100),
  银行帐号 varchar(50),
  电话 varchar(50),
  传真 varchar(50),
  邮编 varchar(20),
  联系人 varchar(50),
  供应商 smallint default 0,
  客户 smallint default 0,
  外协厂商 smallint default 0,
  备注 varchar(500),
  排序 integer default 0
)
GO
create table 货品类别表 (
  {{ID}},
  类别名称 varchar(100),
  排序 integer default 0
)
GO
create table 货品表 (
  {{ID}},
  货品编号 varchar(50),
  货品名称 varchar(100),
  类别ID integer,
  条形码 varchar(50),
  规格 varchar(100),
  型号 varchar(100),
  颜色 varchar(50),
  单位 varchar(20),
  库存上限 double precision default 0,
  库存下限 double precision default 0,
  体积 varchar(50),
  重量 varchar(50),
  材质 varchar(50),
  等级 varchar(50),
  生产厂家 varchar(100),
  停用 smallint default 0,
  备注 varchar(500),
  采购价 double precision default 0,
  批发价 double precision default 0,
  零售价 double precision default 0,
  排序 integer default 0
)
GO
create index ix_货品表_货品编号 on 货品表 (货品编号)
GO
create index ix_货品表_条形码 on 货品表 (条形码)
GO
create table 帐户表 (
  {{ID}},
  帐户代码 varchar(50),
  帐户名称 varchar(100),
  帐户类型 varchar(10),
  开户银行 varchar(100),
  银行帐号 varchar(50),
  排序 integer default 0,
  币种ID integer
)
GO
create table 当前帐户表 (
  {{ID}},
  帐户ID integer,
  金额 double precision default 0
)
GO
create unique index ux_当前帐户表_帐户ID on 当前帐户表 (帐户ID)
GO
create table 帐户收支明细表 (
  {{ID}},
  单号 varchar(50),
  日期 {{DATE}},
  年度 integer,
  期间 integer,
  部门ID integer,
  帐户ID integer,
  往来单位ID integer,
  操作员ID integer,
  收支类型 varchar(50),
  收支 varchar(10),
  收入金额 double precision default 0,
  支出金额 double precision default 0,
  收入抹零 double precision default 0,
  支出抹零 double precision default 0,
  备注 varchar(500)
)
GO
create index ix_帐户收支明细表_单号 on 帐户收支明细表 (单号)
GO
create index ix_帐户收支明细表_期间 on 帐户收支明细表 (年度,期间)
GO
create index ix_帐户收支明细表_日期 on 帐户收支明细表 (日期)
GO
create table 当前应收应付表 (
  {{ID}},
  单位ID integer,
  应收款 double precision default 0,
  应付款 double precision default 0
)
GO
create unique index ux_当前应收应付表_单位ID on 当前应收应付表 (单位ID)
GO
create table 期初应收应付表 (
  {{ID}},
  单位ID integer,
  应收款 double precision default 0,
  应付款 double precision default 0
)
GO
create unique index ux_期初应收应付表_单位ID on 期初应收应付表 (单位ID)
GO
create table 期初帐户表 (
  {{ID}},
  帐户ID integer,
  金额 double precision default 0
)
GO
create unique index ux_期初帐户表_帐户ID on 期初帐户表 (帐户ID)
GO
create table 日记帐 (
  {{ID}},
  帐户ID integer,
  年度 integer,
  期间 integer,
  日期 {{DATE}},
  摘要 varchar(200),
  借方金额 double precision default 0,
  贷方金额 double precision default 0,
  已勾对 smallint default 0,
  项目ID integer,
  结算方式ID integer
)
GO
create table 对帐单 (
  {{ID}},
  帐户ID integer,
  年度 integer,
  期间 integer,
  日期 {{DATE}},
  摘要 varchar(200),
  借方金额 double precision default 0,
  贷方金额 double precision default 0,
  已勾对 smallint default 0,
  项目ID integer,
  结算方式ID integer
)
GO
create table 期初库存表 (
  {{ID}},
  仓库ID integer,
  货品ID integer,
  数量 double precision default 0,
  成本价 double precision default 0,
  金额 double precision default 0,
  排序 integer default 0
)
GO
create unique index ux_期初库存表_仓库货品 on 期初库存表 (仓库ID,货品ID)
GO
create table 库存明细表 (
  {{ID}},
  年度 integer,
  期间 integer,
  主表ID integer,
  子表ID integer,
  IOFlag integer,
  业务类型 varchar(50),
  单号 varchar(50),
  日期 {{DATE}},
  部门ID integer,
  仓库ID integer,
  操作员ID integer,
  往来单位ID integer,
  业务员ID integer,
  货品ID integer,
  入库数量 double precision default 0,
  入库单价 double precision default 0,
  入库金额 double precision default 0,
  出库数量 double precision default 0,
  出库单价 double precision default 0,
  出库金额 double precision default 0,
  销售单价 double precision default 0,
  销售金额 double precision default 0,
  销售折扣 double precision default 0,
  退货单价 double precision default 0,
  退货金额 double precision default 0,
  结存数量 double precision default 0,
  结存单价 double precision default 0,
  结存金额 double precision default 0
)
GO
create index ix_库存明细表_单号 on 库存明细表 (单号)
GO
create index ix_库存明细表_期间 on 库存明细表 (年度,期间)
GO
create index ix_库存明细表_货品仓库 on 库存明细表 (货品ID,仓库ID)
GO
create index ix_库存明细表_日期 on 库存明细表 (日期)
GO
create index ix_库存明细表_货品序 on 库存明细表 (货品ID,ID)
GO
create index ix_库存明细表_IOFlag on 库存明细表 (IOFlag,日期)
GO
create table 库存汇总表 (
  {{ID}},
  年度 integer,
  期间 integer,
  仓库ID integer,
  货品ID integer,
  期初数量 double precision default 0,
  期初金额 double precision default 0,
  入库数量 double precision default 0,
  入库金额 double precision default 0,
  出库数量 double precision default 0,
  出库金额 double precision default 0,
  结存数量 double precision default 0,
  结存金额 double precision default 0
)
GO
create unique index ux_库存汇总表_期间仓库货品 on 库存汇总表 (年度,期间,仓库ID,货品ID)
GO
create table 当前库存表 (
  {{ID}},
  仓库ID integer,
  货品ID integer,
  数量 double precision default 0,
  金额 double precision default 0
)
GO
create unique index ux_当前库存表_仓库货品 on 当前库存表 (仓库ID,货品ID)
GO
create table 入库单 (
  {{ID}},
  单号 varchar(50) not null unique,
  日期 {{DATE}},
  操作员ID integer,
  备注 varchar(500),
  年度 integer,
  期间 integer,
  部门ID integer,
  仓库ID integer,
  往来单位ID integer,
  业务类型 varchar(50),
  总金额 double precision default 0,
  审核 smallint default 0,
  审核人 text,
  审核日期 {{DATE}}
)
GO
create table 入库单子表 (
  {{ID}},
  单号 varchar(50) not null references 入库单 (单号) on delete cascade on update cascade,
  货品ID integer,
  数量 double precision default 0,
  单价 double precision default 0,
  金额 double precision default 0,
  备注 varchar(500),
  排序 integer default 0
)
GO
create index ix_入库单子表_单号 on 入库单子表 (单号)
GO
create index ix_入库单子表_排序 on 入库单子表 (排序)
GO
create index ix_入库单_日期 on 入库单 (日期)
GO
create table 出库单 (
  {{ID}},
  单号 varchar(50) not null unique,
  日期 {{DATE}},
  操作员ID integer,
  备注 varchar(500),
  年度 integer,
  期间 integer,
  部门ID integer,
  仓库ID integer,
  往来单位ID integer,
  业务类型 varchar(50),
  总金额 double precision default 0,
  审核 smallint default 0,
  审核人 text,
  审核日期 {{DATE}}
)
GO
create table 出库单子表 (
  {{ID}},
  单号 varchar(50) not null references 出库单 (单号) on delete cascade on update cascade,
  货品ID integer,
  数量 double precision default 0,
  单价 double precision default 0,
  金额 double precision default 0,
  备注 varchar(500),
  排序 integer default 0
)
GO
create index ix_出库单子表_单号 on 出库单子表 (单号)
GO
create index ix_出库单子表_排序 on 出库单子表 (排序)
GO
create index ix_出库单_日期 on 出库单 (日期)
GO
create table 调拨单 (
  {{ID}},
  单号 varchar(50) not null unique,
  日期 {{DATE}},
  操作员ID integer,
  备注 varchar(500),
  年度 integer,
  期间 integer,
  部门ID integer,
  调出仓库ID integer,
  调入仓库ID integer,
  往来单位ID integer,
  业务类型 varchar(50),
  总金额 double precision default 0,
  审核 smallint default 0,
  审核人 text,
  审核日期 {{DATE}}
)
GO
create table 调拨单子表 (
  {{ID}},
  单号 varchar(50) not null references 调拨单 (单号) on delete cascade on update cascade,
  货品ID integer,
  数量 double precision default 0,
  单价 double precision default 0,
  金额 double precision default 0,
  备注 varchar(500),
  排序 integer default 0
)
GO
create index ix_调拨单子表_单号 on 调拨单子表 (单号)
GO
create index ix_调拨单子表_排序 on 调拨单子表 (排序)
GO
create index ix_调拨单_日期 on 调拨单 (日期)
GO
create table 组装拆卸单 (
  {{ID}},
  单号 varchar(50) not null unique,
  日期 {{DATE}},
  操作员ID integer,
  备注 varchar(500),
  年度 integer,
  期间 integer,
  部门ID integer,
  仓库ID integer,
  往来单位ID integer,
  业务类型 varchar(50),
  货品ID integer,
  数量 double precision default 0,
  单价 double precision default 0,
  金额 double precision default 0,
  总金额 double precision default 0,
  审核 smallint default 0,
  审核人 text,
  审核日期 {{DATE}}
)
GO
create table 组装拆卸单子表 (
  {{ID}},
  单号 varchar(50) not null references 组装拆卸单 (单号) on delete cascade on update cascade,
  货品ID integer,
  数量 double precision default 0,
  单价 double precision default 0,
  金额 double precision default 0,
  备注 varchar(500),
  排序 integer default 0
)
GO
create index ix_组装拆卸单子表_单号 on 组装拆卸单子表 (单号)
GO
create index ix_组装拆卸单子表_排序 on 组装拆卸单子表 (排序)
GO
create index ix_组装拆卸单_日期 on 组装拆卸单 (日期)
GO
create table 盘点单 (
  {{ID}},
  单号 varchar(50) not null unique,
  日期 {{DATE}},
  操作员ID integer,
  备注 varchar(500),
  年度 integer,
  期间 integer,
  部门ID integer,
  仓库ID integer,
  往来单位ID integer,
  业务类型 varchar(50),
  总金额 double precision default 0,
  审核 smallint default 0,
  审核人 text,
  审核日期 {{DATE}}
)
GO
create table 盘点单子表 (
  {{ID}},
  单号 varchar(50) not null references 盘点单 (单号) on delete cascade on update cascade,
  货品ID integer,
  数量 double precision default 0,
  单价 double precision default 0,
  金额 double precision default 0,
  帐面数量 double precision default 0,
  帐面金额 double precision default 0,
  备注 varchar(500),
  排序 integer default 0
)
GO
create index ix_盘点单子表_单号 on 盘点单子表 (单号)
GO
create index ix_盘点单子表_排序 on 盘点单子表 (排序)
GO
create index ix_盘点单_日期 on 盘点单 (日期)
GO
create table 采购收货单 (
  {{ID}},
  单号 varchar(50) not null unique,
  日期 {{DATE}},
  操作员ID integer,
  备注 varchar(500),
  年度 integer,
  期间 integer,
  部门ID integer,
  仓库ID integer,
  往来单位ID integer,
  业务员ID integer,
  业务类型 varchar(50),
  总金额 double precision default 0,
  审核 smallint default 0,
  审核人 text,
  审核日期 {{DATE}}
)
GO
create table 采购收货单子表 (
  {{ID}},
  单号 varchar(50) not null references 采购收货单 (单号) on delete cascade on update cascade,
  货品ID integer,
  数量 double precision default 0,
  单价 double precision default 0,
  金额 double precision default 0,
  备注 varchar(500),
  排序 integer default 0
)
GO
create index ix_采购收货单子表_单号 on 采购收货单子表 (单号)
GO
create index ix_采购收货单子表_排序 on 采购收货单子表 (排序)
GO
create index ix_采购收货单_日期 on 采购收货单 (日期)
GO
create table 采购退货单 (
  {{ID}},
  单号 varchar(50) not null unique,
  日期 {{DATE}},
  操作员ID integer,
  备注 varchar(500),
  年度 integer,
  期间 integer,
  部门ID integer,
  仓库ID integer,
  往来单位ID integer,
  业务员ID integer,
  业务类型 varchar(50),
  总金额 double precision default 0,
  审核 smallint default 0,
  审核人 text,
  审核日期 {{DATE}}
)
GO
create table 采购退货单子表 (
  {{ID}},
  单号 varchar(50) not null references 采购退货单 (单号) on delete cascade on update cascade,
  货品ID integer,
  数量 double precision default 0,
  单价 double precision default 0,
  金额 double precision default 0,
  备注 varchar(500),
  排序 integer default 0
)
GO
create index ix_采购退货单子表_单号 on 采购退货单子表 (单号)
GO
create index ix_采购退货单子表_排序 on 采购退货单子表 (排序)
GO
create index ix_采购退货单_日期 on 采购退货单 (日期)
GO
create table 销售出货单 (
  {{ID}},
  单号 varchar(50) not null unique,
  日期 {{DATE}},
  操作员ID integer,
  备注 varchar(500),
  年度 integer,
  期间 integer,
  部门ID integer,
  仓库ID integer,
  往来单位ID integer,
  业务员ID integer,
  业务类型 varchar(50),
  总金额 double precision default 0,
  审核 smallint default 0,
  审核人 text,
  审核日期 {{DATE}}
)
GO
create table 销售出货单子表 (
  {{ID}},
  单号 varchar(50) not null references 销售出货单 (单号) on delete cascade on update cascade,
  货品ID integer,
  数量 double precision default 0,
  单价 double precision default 0,
  金额 double precision default 0,
  成本价 double precision default 0,
  成本金额 double precision default 0,
  备注 varchar(500),
  排序 integer default 0
)
GO
create index ix_销售出货单子表_单号 on 销售出货单子表 (单号)
GO
create index ix_销售出货单子表_排序 on 销售出货单子表 (排序)
GO
create index ix_销售出货单_日期 on 销售出货单 (日期)
GO
create table 销售退货单 (
  {{ID}},
  单号 varchar(50) not null unique,
  日期 {{DATE}},
  操作员ID integer,
  备注 varchar(500),
  年度 integer,
  期间 integer,
  部门ID integer,
  仓库ID integer,
  往来单位ID integer,
  业务员ID integer,
  业务类型 varchar(50),
  总金额 double precision default 0,
  审核 smallint default 0,
  审核人 text,
  审核日期 {{DATE}}
)
GO
create table 销售退货单子表 (
  {{ID}},
  单号 varchar(50) not null references 销售退货单 (单号) on delete cascade on update cascade,
  货品ID integer,
  数量 double precision default 0,
  单价 double precision default 0,
  金额 double precision default 0,
  成本价 double precision default 0,
  成本金额 double precision default 0,
  备注 varchar(500),
  排序 integer default 0
)
GO
create index ix_销售退货单子表_单号 on 销售退货单子表 (单号)
GO
create index ix_销售退货单子表_排序 on 销售退货单子表 (排序)
GO
create index ix_销售退货单_日期 on 销售退货单 (日期)
GO
create table 付款单 (
  {{ID}},
  单号 varchar(50) not null unique,
  日期 {{DATE}},
  操作员ID integer,
  备注 varchar(500),
  年度 integer,
  期间 integer,
  部门ID integer,
  帐户ID integer,
  往来单位ID integer,
  金额 double precision default 0,
  收支类型 varchar(50),
  审核 smallint default 0,
  审核人 text,
  审核日期 {{DATE}}
)
GO
create index ix_付款单_日期 on 付款单 (日期)
GO
create table 收款单 (
  {{ID}},
  单号 varchar(50) not null unique,
  日期 {{DATE}},
  操作员ID integer,
  备注 varchar(500),
  年度 integer,
  期间 integer,
  部门ID integer,
  帐户ID integer,
  往来单位ID integer,
  金额 double precision default 0,
  收支类型 varchar(50),
  审核 smallint default 0,
  审核人 text,
  审核日期 {{DATE}}
)
GO
create index ix_收款单_日期 on 收款单 (日期)
GO
create table POS单 (
  {{ID}},
  单号 varchar(50) not null unique,
  日期 {{DATE}},
  操作员ID integer,
  备注 varchar(500),
  年度 integer,
  期间 integer,
  帐户ID integer,
  仓库ID integer,
  往来单位ID integer,
  总金额 double precision default 0,
  抹零金额 double precision default 0,
  应收金额 double precision default 0,
  折扣金额 double precision default 0,
  单据类型 integer default 0
)
GO
create table POS单子表 (
  {{ID}},
  单号 varchar(50) not null references POS单 (单号) on delete cascade on update cascade,
  货品ID integer,
  数量 double precision default 0,
  单价 double precision default 0,
  折扣 double precision default 0,
  实价 double precision default 0,
  金额 double precision default 0,
  成本价 double precision default 0,
  成本金额 double precision default 0,
  排序 integer default 0
)
GO
create index ix_POS单子表_单号 on POS单子表 (单号)
GO
create table POS单号表 (
  {{ID}},
  单号 varchar(50) not null unique,
  日期 {{DATE}}
)
GO
create table 表格宽度 (
  {{ID}},
  名称 varchar(30),
  列数 integer not null default 0,
  列宽 varchar(200)
)
GO
create index ix_表格宽度_名称 on 表格宽度 (名称)
GO
create table 表格显示 (
  {{ID}},
  表名 varchar(30),
  字段 varchar(50),
  显示名称 varchar(50),
  显示 smallint not null default 1
)
GO
create index ix_表格显示_表名 on 表格显示 (表名)
GO
create table FormInfo (
  {{ID}},
  formname varchar(50),
  "left" integer,
  "top" integer,
  "width" integer,
  "height" integer
)
GO
create table 打印表 (
  {{ID}},
  类别 varchar(50),
  样式名称 varchar(50),
  文件 text,
  系统 smallint default 0,
  固定行打印 smallint default 0,
  固定行数 integer default 0
)
GO
create index ix_打印表_类别 on 打印表 (类别)
GO
create view view入库单 as
select h.*, d.部门名称 as 部门, w.仓库名称 as 仓库, c.单位名称 as 往来单位,
  u.用户名 as 操作员
from 入库单 h
left join 部门表 d on d.ID = h.部门ID
left join 仓库表 w on w.ID = h.仓库ID
left join 往来单位表 c on c.ID = h.往来单位ID
left join 用户表 u on u.ID = h.操作员ID
GO
create view view出库单 as
select h.*, d.部门名称 as 部门, w.仓库名称 as 仓库, c.单位名称 as 往来单位,
  u.用户名 as 操作员
from 出库单 h
left join 部门表 d on d.ID = h.部门ID
left join 仓库表 w on w.ID = h.仓库ID
left join 往来单位表 c on c.ID = h.往来单位ID
left join 用户表 u on u.ID = h.操作员ID
GO
create view view盘点单 as
select h.*, d.部门名称 as 部门, w.仓库名称 as 仓库, c.单位名称 as 往来单位,
  u.用户名 as 操作员
from 盘点单 h
left join 部门表 d on d.ID = h.部门ID
left join 仓库表 w on w.ID = h.仓库ID
left join 往来单位表 c on c.ID = h.往来单位ID
left join 用户表 u on u.ID = h.操作员ID
GO
create view view组装拆卸单 as
select h.*, d.部门名称 as 部门, w.仓库名称 as 仓库, c.单位名称 as 往来单位,
  u.用户名 as 操作员, p.货品编号, p.货品名称, p.单位, p.规格, p.型号
from 组装拆卸单 h
left join 部门表 d on d.ID = h.部门ID
left join 仓库表 w on w.ID = h.仓库ID
left join 往来单位表 c on c.ID = h.往来单位ID
left join 用户表 u on u.ID = h.操作员ID
left join 货品表 p on p.ID = h.货品ID
GO
create view view调拨单 as
select h.*, d.部门名称 as 部门, wo.仓库名称 as 调出仓库, wi.仓库名称 as 调入仓库,
  c.单位名称 as 往来单位, u.用户名 as 操作员
from 调拨单 h
left join 部门表 d on d.ID = h.部门ID
left join 仓库表 wo on wo.ID = h.调出仓库ID
left join 仓库表 wi on wi.ID = h.调入仓库ID
left join 往来单位表 c on c.ID = h.往来单位ID
left join 用户表 u on u.ID = h.操作员ID
GO
create view view采购收货单 as
select h.*, d.部门名称 as 部门, w.仓库名称 as 仓库, c.单位名称 as 往来单位,
  u.用户名 as 操作员, e.员工姓名 as 业务员
from 采购收货单 h
left join 部门表 d on d.ID = h.部门ID
left join 仓库表 w on w.ID = h.仓库ID
left join 往来单位表 c on c.ID = h.往来单位ID
left join 用户表 u on u.ID = h.操作员ID
left join 员工表 e on e.ID = h.业务员ID
GO
create view view采购退货单 as
select h.*, d.部门名称 as 部门, w.仓库名称 as 仓库, c.单位名称 as 往来单位,
  u.用户名 as 操作员, e.员工姓名 as 业务员
from 采购退货单 h
left join 部门表 d on d.ID = h.部门ID
left join 仓库表 w on w.ID = h.仓库ID
left join 往来单位表 c on c.ID = h.往来单位ID
left join 用户表 u on u.ID = h.操作员ID
left join 员工表 e on e.ID = h.业务员ID
GO
create view view销售出货单 as
select h.*, d.部门名称 as 部门, w.仓库名称 as 仓库, c.单位名称 as 往来单位,
  u.用户名 as 操作员, e.员工姓名 as 业务员
from 销售出货单 h
left join 部门表 d on d.ID = h.部门ID
left join 仓库表 w on w.ID = h.仓库ID
left join 往来单位表 c on c.ID = h.往来单位ID
left join 用户表 u on u.ID = h.操作员ID
left join 员工表 e on e.ID = h.业务员ID
GO
create view view销售退货单 as
select h.*, d.部门名称 as 部门, w.仓库名称 as 仓库, c.单位名称 as 往来单位,
  u.用户名 as 操作员, e.员工姓名 as 业务员
from 销售退货单 h
left join 部门表 d on d.ID = h.部门ID
left join 仓库表 w on w.ID = h.仓库ID
left join 往来单位表 c on c.ID = h.往来单位ID
left join 用户表 u on u.ID = h.操作员ID
left join 员工表 e on e.ID = h.业务员ID
GO
create view view付款单 as
select h.*, d.部门名称 as 部门, c.单位名称 as 往来单位, u.用户名 as 操作员,
  a.帐户名称 as 帐户
from 付款单 h
left join 部门表 d on d.ID = h.部门ID
left join 往来单位表 c on c.ID = h.往来单位ID
left join 用户表 u on u.ID = h.操作员ID
left join 帐户表 a on a.ID = h.帐户ID
GO
create view view收款单 as
select h.*, d.部门名称 as 部门, c.单位名称 as 往来单位, u.用户名 as 操作员,
  a.帐户名称 as 帐户
from 收款单 h
left join 部门表 d on d.ID = h.部门ID
left join 往来单位表 c on c.ID = h.往来单位ID
left join 用户表 u on u.ID = h.操作员ID
left join 帐户表 a on a.ID = h.帐户ID
GO
create view viewPOS单 as
select h.*, w.仓库名称 as 仓库, a.帐户名称 as 帐户, u.用户名 as 收银员,
  c.单位名称 as 往来单位
from POS单 h
left join 仓库表 w on w.ID = h.仓库ID
left join 帐户表 a on a.ID = h.帐户ID
left join 用户表 u on u.ID = h.操作员ID
left join 往来单位表 c on c.ID = h.往来单位ID
GO
create view view入库单子表 as
select l.*, p.货品编号, p.货品名称, p.单位, p.规格, p.型号, p.条形码
from 入库单子表 l
left join 货品表 p on p.ID = l.货品ID
GO
create view view出库单子表 as
select l.*, p.货品编号, p.货品名称, p.单位, p.规格, p.型号, p.条形码
from 出库单子表 l
left join 货品表 p on p.ID = l.货品ID
GO
create view view调拨单子表 as
select l.*, p.货品编号, p.货品名称, p.单位, p.规格, p.型号, p.条形码
from 调拨单子表 l
left join 货品表 p on p.ID = l.货品ID
GO
create view view组装拆卸单子表 as
select l.*, p.货品编号, p.货品名称, p.单位, p.规格, p.型号, p.条形码
from 组装拆卸单子表 l
left join 货品表 p on p.ID = l.货品ID
GO
create view view盘点单子表 as
select l.*, p.货品编号, p.货品名称, p.单位, p.规格, p.型号, p.条形码
from 盘点单子表 l
left join 货品表 p on p.ID = l.货品ID
GO
create view view采购收货单子表 as
select l.*, p.货品编号, p.货品名称, p.单位, p.规格, p.型号, p.条形码
from 采购收货单子表 l
left join 货品表 p on p.ID = l.货品ID
GO
create view view采购退货单子表 as
select l.*, p.货品编号, p.货品名称, p.单位, p.规格, p.型号, p.条形码
from 采购退货单子表 l
left join 货品表 p on p.ID = l.货品ID
GO
create view view销售出货单子表 as
select l.*, p.货品编号, p.货品名称, p.单位, p.规格, p.型号, p.条形码
from 销售出货单子表 l
left join 货品表 p on p.ID = l.货品ID
GO
create view view销售退货单子表 as
select l.*, p.货品编号, p.货品名称, p.单位, p.规格, p.型号, p.条形码
from 销售退货单子表 l
left join 货品表 p on p.ID = l.货品ID
GO
create view viewPOS单子表 as
select l.*, p.货品编号, p.货品名称, p.单位, p.规格, p.型号, p.条形码
from POS单子表 l
left join 货品表 p on p.ID = l.货品ID
GO
create view view库存明细表 as
select m.*, d.部门名称 as 部门, w.仓库名称 as 仓库, u.用户名 as 操作员,
  e.员工姓名 as 业务员, c.单位名称 as 对方单位, p.货品编号, p.货品名称, t.类别名称 as 类别, p.单位,
  p.规格, p.型号
from 库存明细表 m
left join 部门表 d on d.ID = m.部门ID
left join 仓库表 w on w.ID = m.仓库ID
left join 用户表 u on u.ID = m.操作员ID
left join 员工表 e on e.ID = m.业务员ID
left join 往来单位表 c on c.ID = m.往来单位ID
left join 货品表 p on p.ID = m.货品ID
left join 货品类别表 t on t.ID = p.类别ID
GO
create view view库存汇总表 as
select s.*, w.仓库名称, p.货品编号, p.货品名称, p.单位, p.规格, p.型号, t.类别名称 as 类别
from 库存汇总表 s
left join 仓库表 w on w.ID = s.仓库ID
left join 货品表 p on p.ID = s.货品ID
left join 货品类别表 t on t.ID = p.类别ID
GO
create view view当前库存表 as
select s.*, w.仓库名称, p.货品编号, p.货品名称, p.单位, p.规格, p.型号, t.类别名称 as 类别
from 当前库存表 s
left join 仓库表 w on w.ID = s.仓库ID
left join 货品表 p on p.ID = s.货品ID
left join 货品类别表 t on t.ID = p.类别ID
GO
create view view期初库存表 as
select s.*, w.仓库名称, p.货品编号, p.货品名称, p.单位, p.规格, p.型号, t.类别名称 as 类别
from 期初库存表 s
left join 仓库表 w on w.ID = s.仓库ID
left join 货品表 p on p.ID = s.货品ID
left join 货品类别表 t on t.ID = p.类别ID
GO
create view view物资超储表 as
select s.ID, s.仓库ID, s.货品ID, w.仓库名称 as 仓库, p.货品编号, p.货品名称,
  p.单位, p.规格, p.型号, t.类别名称 as 类别, s.数量, s.金额, p.库存上限, p.库存下限,
  s.数量 - p.库存上限 as 超储数量
from 当前库存表 s
join 货品表 p on p.ID = s.货品ID
left join 仓库表 w on w.ID = s.仓库ID
left join 货品类别表 t on t.ID = p.类别ID
where p.库存上限 > 0 and s.数量 > p.库存上限
GO
create view view物资短缺表 as
select s.ID, s.仓库ID, s.货品ID, w.仓库名称 as 仓库, p.货品编号, p.货品名称,
  p.单位, p.规格, p.型号, t.类别名称 as 类别, s.数量, s.金额, p.库存上限, p.库存下限,
  p.库存下限 - s.数量 as 短缺数量
from 当前库存表 s
join 货品表 p on p.ID = s.货品ID
left join 仓库表 w on w.ID = s.仓库ID
left join 货品类别表 t on t.ID = p.类别ID
where p.库存下限 > 0 and s.数量 < p.库存下限
GO
create view view货品表 as
select p.*, t.类别名称 as 类别
from 货品表 p
left join 货品类别表 t on t.ID = p.类别ID
GO
create view view员工表 as
select e.*, d.部门名称 as 所属部门
from 员工表 e
left join 部门表 d on d.ID = e.部门ID
GO
create view view用户表 as
select u.ID, u.用户名, u.角色ID, u.排序, r.角色名称 as 角色
from 用户表 u
left join 角色表 r on r.ID = u.角色ID
GO
create view view帐户表 as
select a.*, c.货币名称 as 币种
from 帐户表 a
left join 币种表 c on c.ID = a.币种ID
GO
create view view当前帐户表 as
select b.*, a.帐户代码, a.帐户名称 as 帐户
from 当前帐户表 b
left join 帐户表 a on a.ID = b.帐户ID
GO
create view view当前应收应付表 as
select b.*, c.单位代码, c.单位名称 as 往来单位
from 当前应收应付表 b
left join 往来单位表 c on c.ID = b.单位ID
GO
create view view帐户收支明细表 as
select m.*, d.部门名称 as 部门, a.帐户名称 as 帐户, c.单位名称 as 对方单位,
  u.用户名 as 操作员
from 帐户收支明细表 m
left join 部门表 d on d.ID = m.部门ID
left join 帐户表 a on a.ID = m.帐户ID
left join 往来单位表 c on c.ID = m.往来单位ID
left join 用户表 u on u.ID = m.操作员ID
GO
create view view参数表 as
select s.*, w.仓库名称 as 零售仓库, a.帐户名称 as 零售帐户
from 参数表 s
left join 仓库表 w on w.ID = s.零售仓库ID
left join 帐户表 a on a.ID = s.零售帐户ID
GO
create index ix_货品表_货品编号_lower on 货品表 (lower(货品编号))
GO
create index ix_货品表_条形码_lower on 货品表 (lower(条形码))
GO
create index ix_货品表_货品名称_lower on 货品表 (lower(货品名称))
GO
create index ix_仓库表_仓库名称_lower on 仓库表 (lower(仓库名称))
GO
create index ix_部门表_部门代码_lower on 部门表 (lower(部门代码))
GO
create index ix_部门表_部门名称_lower on 部门表 (lower(部门名称))
GO
create index ix_员工表_员工代码_lower on 员工表 (lower(员工代码))
GO
create index ix_员工表_员工姓名_lower on 员工表 (lower(员工姓名))
GO
create index ix_往来单位表_单位代码_lower on 往来单位表 (lower(单位代码))
GO
create index ix_往来单位表_单位名称_lower on 往来单位表 (lower(单位名称))
GO
create index ix_货品类别表_类别名称_lower on 货品类别表 (lower(类别名称))
GO
create index ix_帐户表_帐户代码_lower on 帐户表 (lower(帐户代码))
GO
create index ix_帐户表_帐户名称_lower on 帐户表 (lower(帐户名称))
GO
create index ix_角色表_角色代码_lower on 角色表 (lower(角色代码))
GO
create index ix_角色表_角色名称_lower on 角色表 (lower(角色名称))
GO
create index ix_币种表_货币代码_lower on 币种表 (lower(货币代码))
GO
create index ix_币种表_货币名称_lower on 币种表 (lower(货币名称))
GO
